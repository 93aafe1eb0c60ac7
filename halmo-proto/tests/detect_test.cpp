/*
 * Tests the detection protocol. DetState is read from script output, from strict JSON and
 * leniently from a stored map, then tidied to size limits and written with keys in byte order. The
 * DetOp operations (use, rm, bat, add) are tested as JSON and as device commands. Further tests
 * cover uploads, device refusal words, suggesting a model name from a file name, and checks for
 * names, digests, clipping and label lists. Strict readers refuse the whole object on a wrong
 * type, while lenient ones fall back, and many cases pin which side an input lands on.
 */
#include "halmo_proto/detect.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halmo_test/json.hpp"

namespace {

using halmo_proto::device_msg::Cmd;
using halmo_proto::value::Value;
using namespace halmo_proto::detect;
namespace json = halmo_proto::json;
using halmo_test::parsed;

// A 64-character lowercase hex digest, the length sha256_ok accepts.
const std::string kDigest(64, 'a');

// An add operation that passes is_valid; the Validity test changes one field at a time from it.
DetAdd valid_add() {
  return DetAdd{"https://cdn.halmo.vn/m/yolo.rknn", 1'000'000, kDigest, "yolo_v8-n", "person\ncat\n"};
}

// A JSON object whose counts are named "k000", "k001", ... plus `extra` names.
std::string counts_json(int n, const std::vector<std::string>& extra = {}) {
  std::string out = "{";
  for (int i = 0; i < n; ++i) {
    const std::string digits = std::to_string(i);
    // Names are zero-padded to three digits so their byte order matches their number order; for
    // example, 7 becomes k007 and sorts before k010.
    const std::string name = "k" + std::string(3 - digits.size(), '0') + digits;
    // A comma goes before every entry except the first, detected by anything following the opening
    // brace.
    out += std::string(out.size() > 1 ? "," : "") + "\"" + name + "\":" + std::to_string(i);
  }
  for (const auto& name : extra) out += std::string(out.size() > 1 ? "," : "") + "\"" + name + "\":1";
  return out + "}";
}

TEST(DetState, ScriptOutputNeedsOkOne) {
  // Script output needs "ok" to be exactly the integer 1; the other fields are read leniently.
  // Here "chay":"yes", the empty model and ref "r" become absent instead of failing the read.
  const auto s = DetState::from_script(R"(
    {"ok":1,"bat":1,"chay":"yes","model":"","ref":"r","npu_ms":12,"counts":{"person":3}} )");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->bat, true);
  EXPECT_FALSE(s->chay.has_value());
  EXPECT_FALSE(s->model.has_value());
  EXPECT_FALSE(s->ref.has_value());
  EXPECT_EQ(s->npu_ms, 12u);
  EXPECT_EQ(s->counts, (Counts{{"person", 3}}));
  EXPECT_TRUE(s->models.empty());

  // Refused: ok as bool, 2, float or string, a missing ok, or an array. Leading text before the
  // object, a negative npu_ms, a duplicate key, null models and empty input are refused too.
  for (const char* bad : {R"({"ok":true})", R"({"ok":2})", R"({"ok":1.0})", R"({"ok":"1"})", R"({"bat":1})",
                          R"([{"ok":1}])", R"(log {"ok":1})", R"({"ok":1,"npu_ms":-5})", R"({"ok":1,"ok":1})",
                          R"({"ok":1,"models":null})", ""})
    EXPECT_FALSE(DetState::from_script(bad).has_value()) << bad;
}

TEST(DetState, StrictReaderRefusesWrongKinds) {
  // The strict reader refuses wrong types, out-of-range numbers and duplicate keys, including
  // inside counts and model entries. npu_ms, counts and so_lop must fit in 32 bits, and kb in 64
  // bits.
  const char* refused[] = {
      R"({"ref":5})",
      R"({"model":true})",
      R"({"npu_ms":4294967296})",
      R"({"npu_ms":1.5})",
      R"({"counts":[]})",
      R"({"counts":{"a":-1}})",
      R"({"counts":{"a":4294967296}})",
      R"({"counts":{"a":1,"a":2}})",
      R"({"models":{}})",
      R"({"models":[{"kb":1}]})",
      R"({"models":[{"ten":null}]})",
      R"({"models":[{"ten":"a","kb":null}]})",
      R"({"models":[{"ten":"a","kb":-1}]})",
      R"({"models":[{"ten":"a","so_lop":4294967296}]})",
      R"({"models":[{"ten":"a","npu_ms":"5"}]})",
      R"({"models":[{"ten":"a","ten":"b"}]})",
      R"({"models":[5]})",
      R"({"model":"a","model":"b"})",
  };
  for (const char* text : refused) EXPECT_FALSE(DetState::from_json(parsed(text)).has_value()) << text;

  // In the strict reader, null reads as absent for each optional field, and the invalid flag -1
  // becomes absent rather than failing. Missing model fields default to 0, a null model npu_ms is
  // absent, and unknown keys such as "t" and "x" are ignored.
  const auto s = DetState::from_json(parsed(
      R"({"t":"det","ok":0,"ref":null,"model":null,"npu_ms":null,"counts":null,"bat":null,"chay":-1,)"
      R"("models":[{"ten":"a"},{"ten":"b","kb":18446744073709551615,"so_lop":4294967295,"npu_ms":null,"x":[]}]})"));
  ASSERT_TRUE(s.has_value());
  EXPECT_FALSE(s->ref || s->model || s->npu_ms || s->counts || s->bat || s->chay);
  ASSERT_EQ(s->models.size(), 2u);
  EXPECT_EQ(s->models[0], (DetModel{"a", 0, 0, std::nullopt}));
  EXPECT_EQ(s->models[1], (DetModel{"b", UINT64_MAX, UINT32_MAX, std::nullopt}));
}

// A flag accepts booleans and non-negative integers, with any nonzero integer meaning true.
// Negatives, floats, strings, null, arrays and objects give no flag. A bad flag leaves bat absent
// instead of refusing the state.
TEST(DetState, FlagsAreLenient) {
  struct Case {
    const char* value;
    std::optional<bool> flag;
  };
  const Case cases[] = {
      {"true", true}, {"false", false}, {"0", false}, {"1", true}, {"7", true},
      {"18446744073709551615", true}, {"-1", {}}, {"1.0", {}}, {"\"1\"", {}}, {"null", {}},
      {"[]", {}}, {"{}", {}}, {"1e999999", {}},
  };
  for (const auto& c : cases) {
    const auto j = json::parse(c.value);
    if (!j) continue;  // a literal the JSON layer refuses outright
    EXPECT_EQ(flag(*j), c.flag) << c.value;
    const auto s = DetState::from_json(parsed(std::string(R"({"bat":)") + c.value + "}"));
    ASSERT_TRUE(s.has_value()) << c.value;
    EXPECT_EQ(s->bat, c.flag) << c.value;
  }
}

TEST(DetState, MapFallsBackToTheReference) {
  const std::string ref70(70, 'r');
  // from_map does not fail. With a wrong-typed models field, only the reference survives, clipped
  // to 64 bytes, and bat is lost too.
  const DetState fallback = DetState::from_map(parsed(R"({"t":"det","ref":")" + ref70 + R"(","models":5,"bat":true})"));
  DetState only_ref;
  only_ref.ref = std::string(64, 'r');
  EXPECT_EQ(fallback, only_ref);

  // Without a bad field, the map reads every field, still clipping the reference.
  const DetState read = DetState::from_map(parsed(R"({"t":"det","ref":")" + ref70 + R"(","bat":true})"));
  EXPECT_EQ(read.ref, std::string(64, 'r'));
  EXPECT_EQ(read.bat, true);

  // A wrong-typed ref, or input that is not an object, gives an empty state.
  EXPECT_EQ(DetState::from_map(parsed(R"({"ref":5,"bat":true})")), DetState{});
  EXPECT_EQ(DetState::from_map(parsed("[]")), DetState{});
}

TEST(DetState, TidyKeepsTheLimits) {
  DetState many;
  for (int i = 0; i < 40; ++i) many.models.push_back(DetModel{"m" + std::to_string(i), 1, 1, std::nullopt});
  many.models[0].ten = std::string(63, 'n') + "\xc3\xa9";  // 65 bytes, the last character split by the cut
  many.model = std::string(70, 'x');
  // tidy keeps the first 32 models and clips texts to 64 bytes without splitting a character. So
  // the 65-byte name loses its whole last character, and the 70-byte model is cut to 64.
  const DetState tidy = DetState::tidy(many);
  ASSERT_EQ(tidy.models.size(), 32u);
  EXPECT_EQ(tidy.models[31].ten, "m31");
  EXPECT_EQ(tidy.models[0].ten, std::string(63, 'n'));
  EXPECT_EQ(tidy.model, std::string(64, 'x'));

  struct Case {
    std::string counts;
    std::size_t kept;
    std::string last;  // the greatest name kept
  };
  const std::string long_name(65, 'a');  // sorts first, yet is too long to keep
  // tidy keeps at most 80 counts, taken in byte order, and skips names over 64 bytes instead of
  // clipping them. With 100 counts, the last kept is k079. A 64-byte "z" name is kept only when
  // fewer than 80 other names sort before it.
  const Case cases[] = {
      {counts_json(100), 80, "k079"},
      {counts_json(80, {long_name}), 80, "k079"},
      {counts_json(49, {long_name}), 49, "k048"},
      {counts_json(80, {std::string(64, 'z')}), 80, "k079"},
      {counts_json(79, {std::string(64, 'z')}), 80, std::string(64, 'z')},
  };
  for (const auto& c : cases) {
    const auto s = DetState::from_json(parsed(R"({"counts":)" + c.counts + "}"));
    ASSERT_TRUE(s.has_value());
    const DetState t = DetState::tidy(*s);
    ASSERT_TRUE(t.counts.has_value());
    EXPECT_EQ(t.counts->size(), c.kept) << c.counts;
    EXPECT_EQ(t.counts->rbegin()->first, c.last) << c.counts;
    EXPECT_FALSE(t.counts->contains(long_name));
  }
}

TEST(DetState, WritesKeysInByteOrder) {
  DetState s;
  s.bat = true;
  // Keys are written in byte order, absent optionals are left out, and "models" is written even
  // when empty.
  EXPECT_EQ(s.to_json(), R"({"bat":true,"models":[],"t":"det"})");

  DetState full;
  full.ref = "r";
  full.bat = false;
  full.chay = true;
  full.model = "yolo";
  full.npu_ms = 33;
  full.counts = Counts{{"person", 2}, {"cat", 1}};
  full.models = {DetModel{"yolo", 3000, 80, 33}, DetModel{"b", 1, 2, std::nullopt}};
  const std::string text = full.to_json();
  // Inside each model the keys are sorted too, and an unset npu_ms is omitted.
  EXPECT_EQ(text,
            R"({"bat":false,"chay":true,"counts":{"cat":1,"person":2},"model":"yolo","models":[)"
            R"({"kb":3000,"npu_ms":33,"so_lop":80,"ten":"yolo"},{"kb":1,"so_lop":2,"ten":"b"}],)"
            R"("npu_ms":33,"ref":"r","t":"det"})");
  // The written form reads back equal through the lenient map reader.
  EXPECT_EQ(DetState::from_map(parsed(text)), full);
}

TEST(DetOp, JsonFormsAndCommands) {
  struct Case {
    DetOp op;
    std::string json;
    std::string cmd;  // empty: not spelled out
  };
  // The command puts the operation's keys, sorted, into params under the name "det" with the given
  // id. The add command is only round-tripped, not spelled out.
  const Case cases[] = {
      {DetOp{DetOp::Use{"yolo"}}, R"({"op":"use","ten":"yolo"})",
       R"({"id":"c","name":"det","params":{"op":"use","ten":"yolo"}})"},
      {DetOp{DetOp::Rm{"a"}}, R"({"op":"rm","ten":"a"})", R"({"id":"c","name":"det","params":{"op":"rm","ten":"a"}})"},
      {DetOp{DetOp::Bat{true}}, R"({"op":"bat","bat":true})",
       R"({"id":"c","name":"det","params":{"bat":true,"op":"bat"}})"},
      {DetOp{valid_add()},
       std::string(R"({"op":"add","url":"https://cdn.halmo.vn/m/yolo.rknn","size":1000000,"sha256":")") +
           kDigest + R"(","ten":"yolo_v8-n","nhan":"person\ncat\n"})",
       ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.op.to_json(), c.json);
    EXPECT_EQ(DetOp::from_json(parsed(c.json)), c.op) << c.json;
    const Cmd cmd = c.op.to_cmd("c");
    if (!c.cmd.empty()) {
      EXPECT_EQ(halmo_proto::device_msg::to_json(cmd), c.cmd);
    }
    EXPECT_EQ(DetOp::from_cmd(cmd), c.op) << c.json;
  }
  EXPECT_EQ(op_word(DetOp{DetOp::Rm{"a"}}), "rm");
}

TEST(DetOp, JsonReaderRefusals) {
  // Refused: no op, op in another case, a missing or mistyped ten or bat, and an add with no nhan.
  // A negative or exponent-form size, duplicate keys and a non-object are refused too.
  const char* refused[] = {
      R"({})",
      R"({"op":"USE","ten":"a"})",
      R"({"op":"use"})",
      R"({"op":"use","ten":1})",
      R"({"op":"bat","bat":1})",
      R"({"op":"bat"})",
      R"({"op":"add","url":"https://h/x","size":70000,"sha256":"a","ten":"a"})",
      R"({"op":"add","url":"https://h/x","size":-1,"sha256":"a","ten":"a","nhan":""})",
      R"({"op":"add","url":"https://h/x","size":7e4,"sha256":"a","ten":"a","nhan":""})",
      R"({"op":"use","ten":"a","ten":"b"})",
      R"({"op":"use","op":"rm","ten":"a"})",
      R"("use")",
  };
  for (const char* text : refused) EXPECT_FALSE(DetOp::from_json(parsed(text)).has_value()) << text;
  // Keys the operation does not use are ignored by the JSON reader itself.
  EXPECT_EQ(DetOp::from_json(parsed(R"({"op":"use","ten":"a","bat":true})")), DetOp{DetOp::Use{"a"}});
}

TEST(DetOp, DeviceReadsParamsStrictly) {
  // from_cmd is stricter than the JSON reader: an extra param such as bat on a use command refuses
  // it.
  Cmd use = DetOp{DetOp::Use{"a"}}.to_cmd("c");
  use.params.insert_or_assign("bat", Value::Bool(true));
  EXPECT_FALSE(DetOp::from_cmd(use).has_value());

  Cmd add = DetOp{valid_add()}.to_cmd("c");
  // Replaces only the size param of a valid add command, to test how size values are read.
  const auto with_size = [&add](Value size) {
    Cmd cmd = add;
    cmd.params.insert_or_assign("size", std::move(size));
    return DetOp::from_cmd(cmd);
  };
  DetAdd at_min = valid_add();
  at_min.size = 65536;
  // A float size is accepted when it is a whole number in range. Fractions, negatives, huge
  // values, NaN and text are refused.
  EXPECT_EQ(with_size(Value::Float(65536.0)), DetOp{at_min});
  EXPECT_FALSE(with_size(Value::Float(65536.5)).has_value());
  EXPECT_FALSE(with_size(Value::Int(-1)).has_value());
  EXPECT_FALSE(with_size(Value::Float(-1.0)).has_value());
  EXPECT_FALSE(with_size(Value::Float(1e12)).has_value());
  EXPECT_FALSE(with_size(Value::Float(std::numeric_limits<double>::quiet_NaN())).has_value());
  EXPECT_FALSE(with_size(Value::Text("65536")).has_value());
  // An int size of 65535 is read but fails validity, since the minimum size is 65536.
  EXPECT_FALSE(with_size(Value::Int(65535)).has_value());  // read, then refused as invalid

  // Empty params, an uppercase name and bat given as an integer are refused.
  EXPECT_FALSE(DetOp::from_cmd(Cmd{"c", "det", {}}).has_value());
  EXPECT_FALSE(DetOp::from_cmd(Cmd{"c", "det", {{"op", Value::Text("use")}, {"ten", Value::Text("A")}}}));
  EXPECT_FALSE(DetOp::from_cmd(Cmd{"c", "det", {{"op", Value::Text("bat")}, {"bat", Value::Int(1)}}}));
  // The command name is not checked, so a command named "lens" still yields a Bat.
  EXPECT_EQ(DetOp::from_cmd(Cmd{"c", "lens", {{"op", Value::Text("bat")}, {"bat", Value::Bool(false)}}}),
            DetOp{DetOp::Bat{false}});
}

TEST(DetOp, Validity) {
  // Applies one change to the valid add and reports is_valid.
  const auto add_with = [](auto change) {
    DetAdd a = valid_add();
    change(a);
    return DetOp{a}.is_valid();
  };
  EXPECT_TRUE(add_with([](DetAdd&) {}));
  // Size must be 65,536 to 33,554,432 inclusive. Labels may be empty or up to 30,976 bytes. The
  // digest must be 64 lowercase hex, the URL must use https with no user part, and the name must
  // pass name_ok.
  EXPECT_TRUE(add_with([](DetAdd& a) { a.size = 65'536; }));
  EXPECT_TRUE(add_with([](DetAdd& a) { a.size = 33'554'432; }));
  EXPECT_TRUE(add_with([](DetAdd& a) { a.nhan = std::string(30'976, 'x'); }));
  EXPECT_TRUE(add_with([](DetAdd& a) { a.nhan.clear(); }));
  EXPECT_FALSE(add_with([](DetAdd& a) { a.size = 65'535; }));
  EXPECT_FALSE(add_with([](DetAdd& a) { a.size = 33'554'433; }));
  EXPECT_FALSE(add_with([](DetAdd& a) { a.sha256 = std::string(64, 'A'); }));
  EXPECT_FALSE(add_with([](DetAdd& a) { a.sha256 = std::string(63, 'a'); }));
  EXPECT_FALSE(add_with([](DetAdd& a) { a.nhan = std::string(30'977, 'x'); }));
  EXPECT_FALSE(add_with([](DetAdd& a) { a.url = "http://cdn.halmo.vn/m/yolo.rknn"; }));
  EXPECT_FALSE(add_with([](DetAdd& a) { a.url = "https://u@cdn.halmo.vn/m"; }));
  EXPECT_FALSE(add_with([](DetAdd& a) { a.ten = "Yolo"; }));

  // Use and Rm names are refused when over 32 characters, uppercase, dotted, empty or spaced.
  for (const std::string& bad : {std::string(33, 'a'), std::string("Yolo"), std::string("yolo.v8"), std::string(""),
                                 std::string("a b")}) {
    EXPECT_FALSE(DetOp{DetOp::Use{bad}}.is_valid()) << bad;
    EXPECT_FALSE(DetOp{DetOp::Rm{bad}}.is_valid()) << bad;
  }
  EXPECT_TRUE(DetOp{DetOp::Use{"a"}}.is_valid());
  // A name of 32 hyphens is accepted.
  EXPECT_TRUE(DetOp{DetOp::Rm{std::string(32, '-')}}.is_valid());
  EXPECT_TRUE(DetOp{DetOp::Bat{false}}.is_valid());
}

TEST(DetUpload, JsonForm) {
  const DetUpload up{"yolo", "person\n", "AAEC"};
  // Keys are written in the order ten, nhan, file_b64.
  EXPECT_EQ(up.to_json(), R"({"ten":"yolo","nhan":"person\n","file_b64":"AAEC"})");
  EXPECT_EQ(DetUpload::from_json(parsed(up.to_json())), up);
  // file_b64 must be present and not null; duplicate keys and a non-object are refused.
  for (const char* bad : {R"({"ten":"a","nhan":""})", R"({"ten":"a","nhan":"","file_b64":null})",
                          R"({"ten":"a","ten":"b","nhan":"","file_b64":""})", "[]"})
    EXPECT_FALSE(DetUpload::from_json(parsed(bad)).has_value()) << bad;
}

TEST(DetErr, RefusalWords) {
  struct Case {
    const char* text;
    std::optional<DetErr> err;
  };
  // A refusal word matches when exact or when followed by a colon and any detail, even empty
  // detail. A trailing space, another case, unknown words, empty text and a leading colon give no
  // match.
  const Case cases[] = {
      {"ten_khong_hop_le", DetErr::BadName},   {"trung_ten", DetErr::DuplicateName},
      {"model_khong_chay:x", DetErr::WontRun}, {"nhan_khong_khop:80:3", DetErr::LabelMismatch},
      {"nhan_khong_khop", DetErr::LabelMismatch}, {"khong_co_model", DetErr::NoSuchModel},
      {"dang_dung:", DetErr::InUse},           {"khong_ghi_duoc", DetErr::WriteFailed},
      {"tai_hong", DetErr::DownloadFailed},    {"dang_dung ", {}},
      {"DANG_DUNG", {}},                       {"loi", {}},
      {"", {}},                                {":dang_dung", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_det_err(c.text), c.err) << c.text;
  // word and parse_det_err invert each other for each of the eight values 0 to 7.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(parse_det_err(word(static_cast<DetErr>(i))), static_cast<DetErr>(i));
}

TEST(DetErr, LabelMismatchCounts) {
  using Pair = std::pair<std::uint32_t, std::uint32_t>;
  struct Case {
    const char* text;
    std::optional<Pair> counts;
  };
  // After the word, two colon-separated unsigned 32-bit numbers are read, and any fields after the
  // second are ignored. A single leading plus is allowed. Empty, over-range, negative or
  // space-prefixed numbers fail, as does another refusal word.
  const Case cases[] = {
      {"nhan_khong_khop:80:3", Pair{80, 3}},
      {"nhan_khong_khop:80:3:x", Pair{80, 3}},
      {"nhan_khong_khop:+0:4294967295", Pair{0, 4294967295u}},
      {"nhan_khong_khop:80", {}},
      {"nhan_khong_khop::3", {}},
      {"nhan_khong_khop:80:", {}},
      {"nhan_khong_khop:80::", {}},
      {"nhan_khong_khop:4294967296:1", {}},
      {"nhan_khong_khop:-1:1", {}},
      {"nhan_khong_khop: 1:1", {}},
      {"nhan_khong_khop:++1:1", {}},
      {"nhan_khong_khop", {}},
      {"trung_ten:1:2", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(label_mismatch(c.text), c.counts) << c.text;
}

TEST(ModelName, SuggestedFromTheFileName) {
  struct Case {
    std::string file;
    std::string name;
  };
  const Case cases[] = {
      {"C:\\models\\Yolo Best.RKNN", "yolo_best"},
      {"/home/u/yolo.Rknn", "yolo_rknn"},
      {"__a__", "a"},
      {"_._ _a_ . _", "a"},
      {std::string(40, 'q') + ".rknn", std::string(32, 'q')},
      {std::string(31, 'q') + "_x.rknn", std::string(31, 'q')},  // cut after the "_", which is then dropped
      {"Mô hình.rknn", "m_h_nh"},
      {"a\xff\xfe-b", "a_-b"},
      {"dir/", ""},
      {"....rknn", ""},
      {".rknn", ""},
      {"v8-N_2", "v8-n_2"},
  };
  for (const auto& c : cases) {
    const std::string name = name_from_file(c.file);
    EXPECT_EQ(name, c.name) << c.file;
    // Every non-empty suggestion must itself pass name_ok.
    EXPECT_TRUE(name.empty() || name_ok(name)) << c.file;
  }
}

TEST(TextChecks, NamesDigestsAndClip) {
  // name_ok wants 1 to 32 characters, no dot and ASCII only.
  EXPECT_TRUE(name_ok("a"));
  EXPECT_TRUE(name_ok(std::string(32, 'z')));
  EXPECT_FALSE(name_ok(std::string(33, 'z')));
  EXPECT_FALSE(name_ok(""));
  EXPECT_FALSE(name_ok("a.b"));
  EXPECT_FALSE(name_ok("\xc3\xa9"));

  // sha256_ok wants exactly 64 lowercase hex digits.
  EXPECT_TRUE(sha256_ok("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(sha256_ok("0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(sha256_ok("g123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(sha256_ok(std::string(65, 'a')));

  std::string split = std::string(63, 'x') + "\xc3\xa9";  // bytes 64 and 65 are one character
  // clip cuts to 64 bytes, backing up to a character boundary, so the split two-byte character is
  // dropped whole.
  clip(split);
  EXPECT_EQ(split, std::string(63, 'x'));
  std::string exact(64, 'x');
  clip(exact);
  // Text of 64 bytes or less is left unchanged.
  EXPECT_EQ(exact.size(), 64u);
  std::string short_text = "ab";
  clip(short_text);
  EXPECT_EQ(short_text, "ab");
}

TEST(Labels, CleanedLineByLine) {
  // Lines are split at line ends, and blank lines are dropped. Tabs and other control characters
  // are removed, not replaced, so "cat\tdog" becomes "catdog".
  EXPECT_EQ(clean_labels("person\n\n   \ncat\tdog\r\n"), (std::vector<std::string>{"person", "catdog"}));
  // Quotes, backslashes, DEL and the two-byte next-line character are removed, and white space is
  // trimmed at both ends.
  EXPECT_EQ(clean_labels(" \"quoted\" \\ back\x7f\xc2\x85 \r\nx"), (std::vector<std::string>{"quoted  back", "x"}));
  EXPECT_EQ(clean_labels("a\r\r\nb\n"), (std::vector<std::string>{"a", "b"}));  // only one "\r" is a line end
  // Trimming covers the ideographic space and the no-break space.
  EXPECT_EQ(clean_labels("\xe3\x80\x80ng\xc6\xb0\xe1\xbb\x9di\xc2\xa0"), std::vector<std::string>{"người"});
  // An invalid byte becomes the replacement character U+FFFD.
  EXPECT_EQ(clean_labels("a\xff" "b"), std::vector<std::string>{"a\xef\xbf\xbd" "b"});
  EXPECT_TRUE(clean_labels("").empty());
  EXPECT_TRUE(clean_labels("\n\n").empty());

  // A line is cut to 60 characters: 70 three-byte characters leave 180 bytes.
  std::string long_line;
  for (int i = 0; i < 70; ++i) long_line += "\xe1\xbb\x87";  // "ệ", three bytes
  const auto cut = clean_labels(long_line);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].size(), 60u * 3);

  // At most 128 labels are kept, the first ones in order, so of 200 lines the last kept is c127.
  std::string many;
  for (int i = 0; i < 200; ++i) many += "c" + std::to_string(i) + "\n";
  const auto labels = clean_labels(many);
  ASSERT_EQ(labels.size(), 128u);
  EXPECT_EQ(labels.back(), "c127");
}

}  // namespace
