#!/usr/bin/python3
"""Makes the tiny embedding model the embedding tests run on, and what they compare it with.

Written into OUTDIR:
  model.onnx, tokenizer.json   a SentencePiece Unigram tokenizer trained here on made-up Vietnamese text, in the
                               layout of the multilingual model's tokenizer.json, and a small network with its
                               inputs and output (input_ids, attention_mask, token_type_ids -> last_hidden_state,
                               384 wide)
  model_two_inputs.onnx        the same network without token_type_ids
  model_odd_input.onnx         a network that asks for an input the pipeline does not know
  expected_ids.json            [{name, text, ids}]: SentencePiece's own ids for each case, mapped to the ids of
                               tokenizer.json, with the sentence marks and the cut at 512 tokens (a text that is
                               not UTF-8 also as text_base64)
  expected_vectors.json        [{name, text, vector, vector_two_inputs}]: the pooled, unit-length vector of each
                               case from model.onnx and from model_two_inputs.onnx, computed with numpy over the
                               same weights

Only Debian's python3-sentencepiece, python3-onnx and python3-numpy are used; nothing is downloaded.
"""
import base64
import json
import os
import sys
import unicodedata

import numpy as np
import onnx
import sentencepiece as spm
from onnx import TensorProto, helper, numpy_helper
from sentencepiece import sentencepiece_model_pb2

HIDDEN = 384
MAX_TOKENS = 512

SYLLABLES = (
    "hóa đơn giá trị gia tăng thuế thu nhập doanh nghiệp cá nhân kế toán sổ cái nhật ký chứng từ ngân hàng "
    "tài khoản công ty mã số hàng hóa dịch vụ người bán người mua tổng tiền thanh toán chuyển khoản tiền mặt "
    "quyết toán báo cáo tài chính kỳ khai tháng quý năm điều chỉnh thay thế hủy bỏ ký hiệu mẫu số ngày lập "
    "địa chỉ điện thoại số lượng đơn vị tính thành tiền chiết khấu phí lệ phí nộp khấu trừ hoàn miễn giảm "
    "hợp đồng phụ lục biên bản giao nhận kho nhập xuất tồn vật tư công cụ dụng cụ tài sản cố định khấu hao "
    "lương bảo hiểm xã hội y tế thất nghiệp công đoàn quỹ dự phòng nợ phải thu phải trả đối chiếu công nợ "
    "nghị định thông tư luật quản lý thuế hướng dẫn điều khoản hiệu lực áp dụng trường hợp quy định "
    "Việt Nam Hà Nội thành phố Hồ Chí Minh Đà Nẵng Cần Thơ Hải Phòng ệ ộ ữ ằ ẫ ỹ ở ự"
).split()
OTHER = "VAT GTGT TNDN TNCN 10% 8% 5% 0% 1.000.000 250.000 2024 2025 (1) (2) - , . : ; / \" ' ? !".split()


def corpus(path):
    rng = np.random.RandomState(11)
    words = SYLLABLES * 3 + OTHER
    with open(path, "w", encoding="utf-8") as out:
        for _ in range(6000):
            n = rng.randint(4, 24)
            line = " ".join(words[i] for i in rng.randint(0, len(words), size=n))
            if rng.rand() < 0.5:
                line = line[0].upper() + line[1:]
            out.write(line + "\n")


def train(outdir):
    text = os.path.join(outdir, "corpus.txt")
    corpus(text)
    prefix = os.path.join(outdir, "sp")
    spm.SentencePieceTrainer.train(
        input=text, model_prefix=prefix, model_type="unigram", vocab_size=700, character_coverage=0.9995,
        normalization_rule_name="nmt_nfkc", num_threads=1, hard_vocab_limit=False,
        minloglevel=2)
    os.remove(text)
    return prefix + ".model"


def tokenizer_json(model_file):
    """The tokenizer.json layout of an XLM-RoBERTa-style model as current converters write it: four marks first,
    SentencePiece's pieces after its own three marks shifted by one, and the mask last."""
    proto = sentencepiece_model_pb2.ModelProto()
    with open(model_file, "rb") as f:
        proto.ParseFromString(f.read())
    vocab = [["<s>", 0.0], ["<pad>", 0.0], ["</s>", 0.0], ["<unk>", 0.0]]
    vocab += [[p.piece, p.score] for p in proto.pieces[3:]]
    vocab.append(["<mask>", 0.0])
    added = []
    for i, content in [(0, "<s>"), (1, "<pad>"), (2, "</s>"), (3, "<unk>"), (len(vocab) - 1, "<mask>")]:
        added.append({"id": i, "content": content, "single_word": False, "lstrip": content == "<mask>",
                      "rstrip": False, "normalized": False, "special": True})
    charsmap = base64.b64encode(proto.normalizer_spec.precompiled_charsmap).decode()
    return {
        "version": "1.0",
        "truncation": None,
        "padding": None,
        "added_tokens": added,
        "normalizer": {"type": "Sequence", "normalizers": [
            {"type": "Precompiled", "precompiled_charsmap": charsmap},
            {"type": "Strip", "strip_left": False, "strip_right": True},
            {"type": "Replace", "pattern": {"Regex": " {2,}"}, "content": "\u2581"}]},
        "pre_tokenizer": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": True},
        "post_processor": {
            "type": "TemplateProcessing",
            "single": [{"SpecialToken": {"id": "<s>", "type_id": 0}}, {"Sequence": {"id": "A", "type_id": 0}},
                       {"SpecialToken": {"id": "</s>", "type_id": 0}}],
            "pair": [{"SpecialToken": {"id": "<s>", "type_id": 0}}, {"Sequence": {"id": "A", "type_id": 0}},
                     {"SpecialToken": {"id": "</s>", "type_id": 0}}, {"SpecialToken": {"id": "</s>", "type_id": 0}},
                     {"Sequence": {"id": "B", "type_id": 0}}, {"SpecialToken": {"id": "</s>", "type_id": 0}}],
            "special_tokens": {"</s>": {"id": "</s>", "ids": [2], "tokens": ["</s>"]},
                               "<s>": {"id": "<s>", "ids": [0], "tokens": ["<s>"]}}},
        "decoder": {"type": "Metaspace", "replacement": "\u2581", "add_prefix_space": True},
        "model": {"type": "Unigram", "unk_id": 3, "vocab": vocab},
    }


def reference_ids(sp, text):
    ids = [3 if i == sp.unk_id() else i + 1 for i in sp.encode(text)]
    return [0] + ids[: MAX_TOKENS - 2] + [2]


def weights(vocab_size):
    rng = np.random.RandomState(7)
    f = lambda *shape: (rng.standard_normal(shape) * 0.2).astype(np.float32)
    return {"E": f(vocab_size, HIDDEN), "T": f(2, HIDDEN), "W1": f(HIDDEN, HIDDEN), "b1": f(HIDDEN),
            "W2": f(HIDDEN, HIDDEN)}


def network(w, inputs):
    """input_ids (and token_type_ids) -> per-token states, then each state mixed with the masked mean of its
    sequence, so that the mask matters inside the network too."""
    nodes = [helper.make_node("Gather", ["E", "input_ids"], ["emb"])]
    x = "emb"
    if "token_type_ids" in inputs:
        nodes += [helper.make_node("Gather", ["T", "token_type_ids"], ["typ"]),
                  helper.make_node("Add", ["emb", "typ"], ["x"])]
        x = "x"
    nodes += [
        helper.make_node("MatMul", [x, "W1"], ["xw"]),
        helper.make_node("Add", ["xw", "b1"], ["xwb"]),
        helper.make_node("Tanh", ["xwb"], ["h"]),
        helper.make_node("Cast", ["attention_mask"], ["mf"], to=TensorProto.FLOAT),
        helper.make_node("Unsqueeze", ["mf", "axis2"], ["m"]),
        helper.make_node("Mul", ["h", "m"], ["hm"]),
        helper.make_node("ReduceSum", ["hm", "axis1"], ["hs"], keepdims=1),
        helper.make_node("ReduceSum", ["m", "axis1"], ["ms"], keepdims=1),
        helper.make_node("Div", ["hs", "ms"], ["ctx"]),
        helper.make_node("MatMul", ["ctx", "W2"], ["cw"]),
        helper.make_node("Add", ["h", "cw"], ["hc"]),
        helper.make_node("Tanh", ["hc"], ["last_hidden_state"]),
    ]
    consts = [numpy_helper.from_array(w[k], k) for k in ("E", "T", "W1", "b1", "W2")]
    consts += [numpy_helper.from_array(np.array([2], dtype=np.int64), "axis2"),
               numpy_helper.from_array(np.array([1], dtype=np.int64), "axis1")]
    if "token_type_ids" not in inputs:
        consts = [c for c in consts if c.name != "T"]
    graph = helper.make_graph(
        nodes, "tiny_embedder",
        [helper.make_tensor_value_info(name, TensorProto.INT64, ["batch", "sequence"]) for name in inputs],
        [helper.make_tensor_value_info("last_hidden_state", TensorProto.FLOAT, ["batch", "sequence", HIDDEN])],
        consts)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="sokara-tests")
    model.ir_version = 7
    onnx.checker.check_model(model)
    return model


def reference_vector(w, ids, with_types=True):
    ids = np.array(ids, dtype=np.int64)
    x = w["E"][ids] + (w["T"][np.zeros_like(ids)] if with_types else 0)
    h = np.tanh(x @ w["W1"] + w["b1"])
    ctx = h.mean(axis=0, keepdims=True)
    out = np.tanh(h + ctx @ w["W2"])
    pooled = out.mean(axis=0)
    return (pooled / np.linalg.norm(pooled)).astype(np.float32)


CASES = [
    ("Ascii", "query: hello world"),
    ("PrecomposedVietnamese", "passage: Hóa đơn giá trị gia tăng tháng 12 của Công ty ở Hà Nội"),
    ("DecomposedVietnamese",
     unicodedata.normalize("NFD", "passage: Hóa đơn giá trị gia tăng tháng 12 của Công ty ở Hà Nội")),
    ("MarksOutOfOrder", "nghi\u0323\u0302 \u0111i\u0323nh e\u0302\u0323"),
    ("NoPrefix", "thuế thu nhập doanh nghiệp"),
    ("WhitespaceRuns", "query:   nhiều    khoảng   trắng"),
    ("TabsAndNewlines", "dòng một\ndòng hai\tcột\r\nhết"),
    ("CompatibilityForms", "ＡＢＣ １２３ ﬁ ① ㎏ Ⅻ"),
    ("UnknownCharacters", "ký tự lạ 😀😀 và 中文字 ở giữa"),
    ("DigitsAndPunctuation", "Thuế GTGT 10% = 1.234.567 đ (VAT); mã: 0101234567-001?"),
    ("InvisibleCharacters", "mã\u200bsố\u00adthuế\ufeff"),
    ("OnlyPrefix", "query: "),
    ("Empty", ""),
    ("LongerThanLimit", "passage: " + " ".join(["kế toán thuế giá trị gia tăng"] * 200)),
]

BYTE_CASES = [
    ("MalformedBytes", b"thu\xff\xfe\xe1\xba" + "ế".encode() + b" h\xc3\x28 \xed\xa0\x80 \xc0\xaf h\xf4\x90\x80\x80"),
]

VECTOR_CASES = ["Ascii", "PrecomposedVietnamese", "NoPrefix", "UnknownCharacters", "LongerThanLimit", "OnlyPrefix"]


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    sp_model = train(outdir)
    sp = spm.SentencePieceProcessor(model_file=sp_model)
    tok = tokenizer_json(sp_model)
    with open(os.path.join(outdir, "tokenizer.json"), "w", encoding="utf-8") as f:
        json.dump(tok, f, ensure_ascii=False)

    w = weights(len(tok["model"]["vocab"]))
    onnx.save(network(w, ["input_ids", "attention_mask", "token_type_ids"]), os.path.join(outdir, "model.onnx"))
    onnx.save(network(w, ["input_ids", "attention_mask"]), os.path.join(outdir, "model_two_inputs.onnx"))
    onnx.save(network(w, ["input_ids", "attention_mask", "pixel_values"]), os.path.join(outdir, "model_odd_input.onnx"))

    ids = [{"name": n, "text": t, "ids": reference_ids(sp, t)} for n, t in CASES]
    # Bytes that are not UTF-8 travel as base64; SentencePiece reads each such byte as U+FFFD.
    for n, b in BYTE_CASES:
        ids.append({"name": n, "text": b.decode("utf-8", "replace"), "text_base64": base64.b64encode(b).decode(),
                    "ids": reference_ids(sp, b)})
    with open(os.path.join(outdir, "expected_ids.json"), "w", encoding="utf-8") as f:
        json.dump(ids, f, ensure_ascii=False)
    vectors = [{"name": c["name"], "text": c["text"],
                "vector": [float(v) for v in reference_vector(w, c["ids"])],
                "vector_two_inputs": [float(v) for v in reference_vector(w, c["ids"], with_types=False)]}
               for c in ids if c["name"] in VECTOR_CASES]
    with open(os.path.join(outdir, "expected_vectors.json"), "w", encoding="utf-8") as f:
        json.dump(vectors, f)


if __name__ == "__main__":
    main()
