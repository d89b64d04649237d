"""Starting weights for training from an exported network: the engine's ONNX files keep every layer's name,
with each BatchNorm folded into the convolution before it."""

import onnx
import torch
import torch.nn as nn
from onnx import numpy_helper


def state_from_onnx(model, path):
    """A state dict for `model` holding the weights of the ONNX file at `path`, exported from the same
    architecture. A folded convolution's weight and bias go to the convolution and its BatchNorm, which
    starts as the identity (unit scale, zero mean, unit variance less its epsilon), so that the unfolded
    model computes what the file computes."""
    exported = {i.name: torch.from_numpy(numpy_helper.to_array(i).copy()) for i in onnx.load(path).graph.initializer}
    state = {k: v.clone() for k, v in model.state_dict().items()}
    for name, module in model.named_modules():
        if not isinstance(module, nn.Sequential):
            continue
        for i in range(len(module)):
            layer, prefix = module[i], f"{name}.{i}" if name else str(i)
            folded = i + 1 < len(module) and isinstance(layer, nn.Conv2d) and isinstance(module[i + 1], nn.BatchNorm2d)
            if not folded:
                continue
            bn = module[i + 1]
            bn_prefix = f"{name}.{i + 1}" if name else str(i + 1)
            state[f"{prefix}.weight"] = exported[f"{prefix}.weight"]
            state[f"{bn_prefix}.weight"] = torch.ones_like(bn.weight)
            state[f"{bn_prefix}.bias"] = exported[f"{prefix}.bias"]
            state[f"{bn_prefix}.running_mean"] = torch.zeros_like(bn.running_mean)
            state[f"{bn_prefix}.running_var"] = torch.full_like(bn.running_var, 1.0 - bn.eps)
    for key in state:
        if key in exported and exported[key].shape == state[key].shape:
            state[key] = exported[key]
    missing = [k for k in state if not k.endswith("num_batches_tracked") and k not in exported
               and not _is_bn_of_folded(k, exported)]
    if missing:
        raise SystemExit(f"train: {path} lacks weights for {', '.join(missing[:5])}: not this architecture")
    return state


def _is_bn_of_folded(key, exported):
    """Whether `key` belongs to a BatchNorm whose convolution the file holds folded (`a.b.1.weight` for `a.b.0`)."""
    parts = key.split(".")
    if len(parts) < 3 or not parts[-2].isdigit():
        return False
    conv = ".".join(parts[:-2] + [str(int(parts[-2]) - 1), "weight"])
    return conv in exported


def load_initial(model, path):
    """Loads starting weights from a torch state dict or an exported ONNX file."""
    state = state_from_onnx(model, path) if path.endswith(".onnx") else torch.load(path)
    model.load_state_dict(state)
