"""Regenerates fixtures/join_*.onnx: two tiny classifiers (a 3x2x2 input, three classes, seeded random
weights) and their join by tools/train/join_classifiers.py, for the test that runs the join in the engine's
runtime. Run with Debian's /usr/bin/python3 from anywhere."""

import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "train"))

from join_classifiers import join  # noqa: E402

SEED = 20261225
INPUTS, CLASSES = 12, 3


def classifier(rng, path, scale):
    """input [1,3,2,2] -> Flatten -> Gemm -> logits [1,3], as the engine's classifiers end."""
    weight = numpy_helper.from_array((rng.standard_normal((INPUTS, CLASSES)) * scale).astype(np.float32), "w")
    bias = numpy_helper.from_array(rng.standard_normal(CLASSES).astype(np.float32), "b")
    graph = helper.make_graph(
        [helper.make_node("Flatten", ["input"], ["flat"], axis=1),
         helper.make_node("Gemm", ["flat", "w", "b"], ["output"])],
        "tiny_classifier",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, 2, 2])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, CLASSES])],
        [weight, bias])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
    model.ir_version = 6
    onnx.checker.check_model(model)
    onnx.save(model, path)


def main():
    rng = np.random.default_rng(SEED)
    out = os.path.join(HERE, "fixtures")
    first, second = os.path.join(out, "join_first.onnx"), os.path.join(out, "join_second.onnx")
    classifier(rng, first, 1.5)
    classifier(rng, second, 1.5)
    join(first, second, os.path.join(out, "join_joined.onnx"), 0.9)


if __name__ == "__main__":
    main()
