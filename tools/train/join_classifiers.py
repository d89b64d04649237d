"""Joins two glyph classifiers trained on different data into one network, which the engine runs as one model.

    /usr/bin/python3 tools/train/join_classifiers.py OUT.onnx FIRST.onnx SECOND.onnx [--unsure-below 0.9]

Both take the same input and name the same classes. The joined network answers the first member's class
probabilities where it is sure of a crop (its best class at `--unsure-below` or more) and the mean of both
members' probabilities where it is not, so the second member costs a run only on the few unsure crops (the
engine classifies one crop a run; a batch is judged as a whole). Its output is the logarithm of those
probabilities: the engine's softmax over it gives them back exactly.

A classifier that learnt the plate lettering and real cameras reads real plates better and held-out desktop
fonts a little worse than one that learnt the desktop fonts; consulted where the latter is unsure, it keeps
what each reads best.
"""

import argparse

import onnx
from onnx import TensorProto, compose, helper

INPUT = "input"


def _member(path, prefix):
    """The member's graph with its names prefixed, reading the joined network's input."""
    model = onnx.load(path)
    if [i.name for i in model.graph.input] != [INPUT] or len(model.graph.output) != 1:
        raise SystemExit(f"join_classifiers: {path} is not a classifier with one input '{INPUT}' and one output")
    graph = compose.add_prefix(model, prefix).graph
    for node in graph.node:
        node.input[:] = [INPUT if name == prefix + INPUT else name for name in node.input]
    return model, graph


def _output_like(template, name):
    out = onnx.ValueInfoProto()
    out.CopyFrom(template)
    out.name = name
    return out


def join(first_path, second_path, out_path, unsure_below):
    first, a = _member(first_path, "first_")
    second, b = _member(second_path, "second_")
    if first.graph.input[0].type != second.graph.input[0].type or first.graph.output[0].type != second.graph.output[0].type:
        raise SystemExit(f"join_classifiers: {second_path} differs from {first_path} in its input or classes")
    output = first.graph.output[0]

    nodes = list(a.node) + [
        helper.make_node("Softmax", [a.output[0].name], ["first_prob"], axis=1),
        helper.make_node("ReduceMax", ["first_prob"], ["first_best"], keepdims=0),
        helper.make_node("Less", ["first_best", "unsure_below"], ["first_unsure"]),
    ]
    consult = helper.make_graph(list(b.node) + [
        helper.make_node("Softmax", [b.output[0].name], ["second_prob"], axis=1),
        helper.make_node("Sum", ["first_prob", "second_prob"], ["both_prob"]),
        helper.make_node("Mul", ["both_prob", "half"], ["mean_prob"]),
        helper.make_node("Log", ["mean_prob"], ["consulted"]),
    ], "consult_second", [], [_output_like(output, "consulted")])
    alone = helper.make_graph([helper.make_node("Log", ["first_prob"], ["first_alone"])], "first_alone", [],
                              [_output_like(output, "first_alone")])
    nodes.append(helper.make_node("If", ["first_unsure"], [output.name], then_branch=consult, else_branch=alone))
    initializers = list(a.initializer) + list(b.initializer) + [
        helper.make_tensor("unsure_below", TensorProto.FLOAT, [], [unsure_below]),
        helper.make_tensor("half", TensorProto.FLOAT, [], [0.5]),
    ]
    graph = helper.make_graph(nodes, "joined_classifier", [first.graph.input[0]], [_output_like(output, output.name)],
                              initializers)
    joined = helper.make_model(graph, opset_imports=first.opset_import)
    joined.ir_version = first.ir_version
    onnx.checker.check_model(joined)
    onnx.save(joined, out_path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("out")
    ap.add_argument("first", help="the member that answers alone where it is sure")
    ap.add_argument("second", help="the member consulted where the first is unsure")
    ap.add_argument("--unsure-below", type=float, default=0.9,
                    help="best-class probability of the first member below which the second is consulted")
    a = ap.parse_args()
    join(a.first, a.second, a.out, a.unsure_below)


if __name__ == "__main__":
    main()
