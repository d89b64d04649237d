"""The small networks the engine runs: the plate detector, the plate reader and its class-number columns, and the
glyph classifiers."""

import copy

import torch
import torch.nn as nn

from layout import CLASS_COLUMN_ROWS, DET_CHANNELS, GRID_CHANNELS, KINDS, NUMBER_CLASSES, plate_layout


def conv(cin, cout, stride=1, dilation=1):
    return nn.Sequential(nn.Conv2d(cin, cout, 3, stride, padding=dilation, dilation=dilation, bias=False),
                         nn.BatchNorm2d(cout), nn.ReLU(inplace=True))


class Detector(nn.Module):
    """Stride-8 centre map and corner offsets. A stride-16 branch with dilated layers sees whole plates and
    their surroundings; it is brought back to stride 8 and joined with the finer features. `widths` are the
    three fine layers, the coarse branch and the head."""

    def __init__(self, widths=(8, 16, 24, 48, 32)):
        super().__init__()
        f0, f1, f2, c, h = widths
        self.fine = nn.Sequential(conv(3, f0, 2), conv(f0, f1, 2), conv(f1, f2, 2))
        self.coarse = nn.Sequential(conv(f2, c, 2), conv(c, c, 1, 2), conv(c, c, 1, 4))
        self.up = nn.ConvTranspose2d(c, f2, 2, 2)
        self.head = nn.Sequential(nn.Conv2d(2 * f2, h, 1), nn.ReLU(inplace=True), nn.Conv2d(h, DET_CHANNELS, 1))
        with torch.no_grad():  # start the centre map near the rare-positive prior, not at 0.5 everywhere
            self.head[-1].bias[0] = -2.19

    def forward(self, x):
        f = self.fine(x)
        return self.head(torch.cat([f, self.up(self.coarse(f))], 1))


class Reader(nn.Module):
    """Finds the glyphs of a 64x128 rectified plate on a stride-4 grid: a centre map per glyph kind (region
    word, kana, class-number glyph, serial digit) and a box at every cell; and per plate whether it is one,
    its colour and where its true corners lie. The glyphs themselves are classified from crops (Classifier).
    `widths` are the three local layers and the two context layers; with `stem_stride` 2 the first layer
    already halves the plate, which costs a quarter of a full-resolution first layer."""

    def __init__(self, widths=(16, 32, 48, 48, 64), stem_stride=1):
        super().__init__()
        l0, l1, l2, c0, c1 = widths
        if stem_stride == 1:
            self.local = nn.Sequential(
                conv(3, l0), nn.MaxPool2d(2),        # 32x64
                conv(l0, l1), nn.MaxPool2d(2),       # 16x32
                conv(l1, l2))
        else:
            self.local = nn.Sequential(
                conv(3, l0, 2),                      # 32x64
                conv(l0, l1), nn.MaxPool2d(2),       # 16x32
                conv(l1, l2))
        self.context = nn.Sequential(conv(l2, c0, 1, 2), conv(c0, c1, 1, 6))
        self.grid = nn.Conv2d(l2 + c1, GRID_CHANNELS, 1)
        self.plate = nn.Sequential(conv(c1, 32, 2), nn.MaxPool2d(2), nn.Flatten(),
                                   nn.Linear(32 * 4 * 8, 64), nn.ReLU(inplace=True), nn.Linear(64, plate_layout()["total"]))
        with torch.no_grad():
            self.grid.bias[:len(KINDS)] = -2.19

    def forward(self, x):
        f = self.local(x)
        c = self.context(f)
        return self.grid(torch.cat([f, c], 1)), self.plate(c)


class ClassColumns(nn.Module):
    """Reads the class number along the plate's upper line: the top rows of the reader input, brought down to one
    feature column per two input columns (height folded into channels), pass 1-D convolutions that name each
    column with the number glyph centred in it, or none. Seeing a whole row of glyphs at once, they find the thin
    or crowded glyphs whose centres the reader's map misses."""

    def __init__(self, widths=(16, 32, 48, 64), hidden=128):
        super().__init__()
        w0, w1, w2, w3 = widths
        self.body = nn.Sequential(conv(3, w0), nn.MaxPool2d(2), conv(w0, w1), nn.MaxPool2d((2, 1)),
                                  conv(w1, w2), nn.MaxPool2d((2, 1)), conv(w2, w3), nn.MaxPool2d((2, 1)))
        rows = CLASS_COLUMN_ROWS // 16  # feature rows left after the four halvings of the height
        self.line = nn.Sequential(nn.Conv1d(rows * w3, hidden, 5, padding=2, bias=False), nn.BatchNorm1d(hidden),
                                  nn.ReLU(inplace=True),
                                  nn.Conv1d(hidden, hidden, 5, padding=4, dilation=2, bias=False), nn.BatchNorm1d(hidden),
                                  nn.ReLU(inplace=True), nn.Conv1d(hidden, 1 + NUMBER_CLASSES, 1))

    def forward(self, x):
        f = self.body(x[:, :, :CLASS_COLUMN_ROWS])
        n, c, h, w = f.shape
        return self.line(f.reshape(n, c * h, w))


class Classifier(nn.Module):
    """Names one glyph crop: a number glyph, a kana or a whole region word, by input size and class count.
    `widths` are the convolutions of the three stages (the last stage may have two), `hidden` the width of
    the layer before the classes."""

    def __init__(self, size, n_classes, widths=(24, 48, 64, 64), hidden=256):
        super().__init__()
        h, w = size
        layers = [conv(3, widths[0]), nn.MaxPool2d(2), conv(widths[0], widths[1]), nn.MaxPool2d(2)]
        for cin, cout in zip(widths[1:-1], widths[2:]):
            layers.append(conv(cin, cout))
        self.body = nn.Sequential(*layers, nn.MaxPool2d(2))
        self.fc = nn.Sequential(nn.Flatten(), nn.Linear(widths[-1] * (h // 8) * (w // 8), hidden), nn.ReLU(inplace=True),
                                nn.Dropout(0.2), nn.Linear(hidden, n_classes))

    def forward(self, x):
        return self.fc(self.body(x))


def fused_for_inference(model):
    """A copy with every BatchNorm folded into the convolution before it (fewer layers at run time, and no
    repeated constant tensors, which the exporter would turn into Identity nodes OpenCV cannot load)."""
    m = copy.deepcopy(model).eval()
    for mod in m.modules():
        if not isinstance(mod, nn.Sequential):
            continue
        for i in range(len(mod) - 1):
            c, b = mod[i], mod[i + 1]
            pairs = ((nn.Conv2d, nn.BatchNorm2d), (nn.Conv1d, nn.BatchNorm1d))
            conv_type = next((ct for ct, bt in pairs if isinstance(c, ct) and isinstance(b, bt)), None)
            if conv_type is None:
                continue
            f = conv_type(c.in_channels, c.out_channels, c.kernel_size, c.stride, c.padding, c.dilation, bias=True)
            s = b.weight.data / torch.sqrt(b.running_var + b.eps)
            f.weight.data = c.weight.data * s.reshape(-1, *([1] * (c.weight.dim() - 1)))
            bias = c.bias.data if c.bias is not None else torch.zeros_like(b.bias.data)
            f.bias.data = b.bias.data + (bias - b.running_mean) * s
            mod[i], mod[i + 1] = f, nn.Identity()
    return m


def export_onnx(model, path, example):
    model = fused_for_inference(model)
    dynamic = {"input": {2: "h", 3: "w"}} if isinstance(model, Detector) else None
    outputs = ["grid", "plate"] if isinstance(model, Reader) else ["columns"] if isinstance(model, ClassColumns) else ["output"]
    torch.onnx.export(model, example, path, input_names=["input"], output_names=outputs, opset_version=11,
                      dynamic_axes=dynamic, do_constant_folding=True)
