/*
 * Tests Fields, a reader over one JSON record that is either an object or, when a key list is
 * given, an array read by position. Getters such as required, optional, or_default, if_given and
 * given_or take a key or an index plus a reader like as_i64. The first fault is stored, later
 * getters return defaults and change nothing, and error() reports that fault. Words chooses how
 * fault texts are phrased: plain, keyed, or naming the record. The file also covers standalone
 * readers for words, variants, lists and tuples, the text entry points, and Writer.
 */
#include "halmo_proto/fields.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "halmo_test/json.hpp"

namespace {

namespace json = halmo_proto::json;
using halmo_test::parsed;
using halmo_proto::fields::Fields;
using halmo_proto::fields::Words;

// Names the three positions of an array-form record; the same names serve as the known keys of an
// object.
constexpr std::array<std::string_view, 3> kKeys{"a", "b", "c"};
// A phrasing that names the record as "a test object", replaces the duplicate-key text, and puts
// the key into type faults.
constexpr Words kKeyed{.record = "a test object", .repeated_key = "key twice", .name_keys = true};

// The first fault of reading "a" with `read`, or "ok".
template <typename Read>
std::string verdict(const char* text, Words words, Read read) {
  const json::Json j = parsed(text);
  Fields f(j, kKeys, words);
  // Only "a" is read, so other keys matter only through record-wide checks such as a repeated key
  // or too many array values.
  f.required("a", read);
  return f.error().value_or("ok");
}

// The object form refuses any repeated key, even one given the same value twice. With a key list,
// an array of up to as many values as there are keys is also a record. Fields::of is the object
// form returning an optional.
TEST(Fields, WhatCountsAsARecord) {
  struct Case {
    const char* json;
    bool object_form;
    bool array_form;
  };
  const Case cases[] = {
      {R"({"a":1,"b":2})", true, true},
      {R"({"a":1,"a":1})", false, false},  // a key given twice, even alike
      {R"({})", true, true},
      {R"([1,2,3])", false, true},
      {R"([1,2,3,4])", false, false},  // more values than keys
      {R"([])", false, true},
      {R"(null)", false, false},
      {R"("a")", false, false},
  };
  for (const auto& c : cases) {
    const json::Json j = parsed(c.json);
    EXPECT_EQ(Fields(j).ok(), c.object_form) << c.json;
    EXPECT_EQ(Fields::of(j).has_value(), c.object_form) << c.json;
    EXPECT_EQ(Fields(j, kKeys).ok(), c.array_form) << c.json;
  }
}

// required needs a non-null value. optional and or_default treat null as absent, while if_given
// and given_or accept absence but refuse an explicit null. A value of the wrong type fails every
// getter, as 1.0 does for an integer.
TEST(Fields, AbsentAndNullByGetter) {
  // Each getter of "a" as an integer, with 7 as the fallback where it takes one.
  struct Case {
    const char* json;
    const char* getter;
    std::optional<std::int64_t> want;  // nothing: absent
    bool ok;
  };
  const Case cases[] = {
      {R"({"a":1})", "required", 1, true},       {R"({})", "required", 0, false},
      {R"({"a":null})", "required", 0, false},   {R"({"a":1})", "optional", 1, true},
      {R"({})", "optional", std::nullopt, true}, {R"({"a":null})", "optional", std::nullopt, true},
      {R"({"a":"1"})", "optional", std::nullopt, false},
      {R"({})", "or_default", 7, true},          {R"({"a":null})", "or_default", 7, true},
      {R"({"a":1.0})", "or_default", 7, false},  {R"({})", "if_given", std::nullopt, true},
      {R"({"a":null})", "if_given", std::nullopt, false},
      {R"({"a":2})", "if_given", 2, true},       {R"({})", "given_or", 7, true},
      {R"({"a":null})", "given_or", 7, false},   {R"({"a":2})", "given_or", 2, true},
  };
  for (const auto& c : cases) {
    const json::Json j = parsed(c.json);
    Fields f(j);
    const std::string getter = c.getter;
    std::optional<std::int64_t> got;
    if (getter == "required") got = f.required("a", Fields::as_i64);
    if (getter == "optional") got = f.optional("a", Fields::as_i64);
    if (getter == "or_default") got = f.or_default("a", Fields::as_i64, 7);
    if (getter == "if_given") got = f.if_given("a", Fields::as_i64);
    if (getter == "given_or") got = f.given_or("a", Fields::as_i64, 7);
    EXPECT_EQ(f.ok(), c.ok) << getter << " " << c.json;
    if (c.ok) {
      EXPECT_EQ(got, c.want) << getter << " " << c.json;
    }
  }
}

// In array form, an index and a key address the same slot, so "b" is position 1. A position past
// the array's end reads as absent for optional but as missing for required. With an object and a
// key list, an index looks up the key at that position.
TEST(Fields, ArrayFormReadsByPositionAndByName) {
  const json::Json j = parsed(R"([1,"two"])");
  Fields f(j, kKeys);
  EXPECT_EQ(f.required(0, Fields::as_i64), 1);
  EXPECT_EQ(f.text("b"), "two");
  EXPECT_EQ(f.optional(2, Fields::as_i64), std::nullopt);  // not given: absent
  EXPECT_TRUE(f.ok());
  f.required("c", Fields::as_i64);
  EXPECT_EQ(f.error(), "missing field `c`");

  const json::Json object = parsed(R"({"c":3,"a":1})");
  Fields by_key(object, kKeys);
  EXPECT_EQ(by_key.required(2, Fields::as_i64), 3);
  EXPECT_EQ(by_key.optional(1, Fields::as_i64), std::nullopt);
  EXPECT_TRUE(by_key.ok());
}

// Plain phrasing states the expected type without the key. Keyed phrasing adds the key and uses
// its own record and duplicate texts. The missing-field and array-length texts are the same in
// both.
TEST(Fields, FaultTextsInEachFamilysWords) {
  struct Case {
    const char* json;
    std::string plain;
    std::string keyed;
  };
  const Case texts[] = {
      {R"({"b":1})", "missing field `a`", "missing field `a`"},
      {R"({"a":5})", "invalid type: expected a string", "invalid type for `a`: expected a string"},
      {R"({"a":1,"a":2})", "duplicate field", "key twice"},
      {R"(true)", "invalid type: expected a map", "invalid type: expected a test object"},
      {R"([1,2,3,4])", "invalid length 4, expected at most 3 elements",
       "invalid length 4, expected at most 3 elements"},
      {R"({"a":"x"})", "ok", "ok"},
  };
  for (const auto& c : texts) {
    EXPECT_EQ(verdict(c.json, Words{}, Fields::as_text), c.plain) << c.json;
    EXPECT_EQ(verdict(c.json, kKeyed, Fields::as_text), c.keyed) << c.json;
  }
  // A reader that says why keeps its text; keyed, it follows the key.
  EXPECT_EQ(verdict(R"({"a":300})", Words{}, Fields::as_int<std::uint8_t>), "invalid value: integer out of range");
  EXPECT_EQ(verdict(R"({"a":300})", kKeyed, Fields::as_int<std::uint8_t>), "`a`: invalid value: integer out of range");
  // 3.0 is refused as the wrong type before any range is checked.
  EXPECT_EQ(verdict(R"({"a":3.0})", Words{}, Fields::as_int<std::uint8_t>), "invalid type: expected an integer");
  // Where null is taken, a keyed fault says so.
  const json::Json j = parsed(R"({"a":5})");
  Fields f(j, kKeyed);
  f.optional("a", Fields::as_text);
  // Because optional accepts null, the keyed text adds "or null" to the expected type.
  EXPECT_EQ(f.error(), "invalid type for `a`: expected a string or null");
}

// With `within` set, every fault except the not-a-record one ends by naming the record.
// expecting() gives a reader its wanted-type text. null fails required the same way a wrong type
// does.
TEST(Fields, FaultTextsEndInTheRecordsName) {
  constexpr Words kWithin{.record = "struct R", .within = "struct R"};
  const auto id = halmo_proto::fields::expecting("a signed 64-bit integer", Fields::as_i64);
  struct Case {
    const char* json;
    std::string fault;
  };
  const Case cases[] = {
      {R"({"b":1})", "missing field `a` in struct R"},
      {R"({"a":1,"a":1})", "duplicate field in struct R"},
      {R"({"a":"1"})", "invalid type for `a`: expected a signed 64-bit integer, in struct R"},
      {R"({"a":null})", "invalid type for `a`: expected a signed 64-bit integer, in struct R"},
      {R"({"a":1.0})", "invalid type for `a`: expected a signed 64-bit integer, in struct R"},
      {R"(true)", "invalid type: expected struct R"},
      {R"({"a":1})", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.json, kWithin, id), c.fault) << c.json;
  // Null taken is not mentioned; a reader's own text stands as it is.
  const json::Json j = parsed(R"({"a":5,"b":300})");
  Fields optional(j, kWithin);
  optional.optional("a", Fields::as_text);
  EXPECT_EQ(optional.error(), "invalid type for `a`: expected a string, in struct R");
  Fields said(j, kWithin);
  said.required("b", Fields::as_int<std::uint8_t>);
  // The range fault from as_int gains neither the key nor the record name.
  EXPECT_EQ(said.error(), "invalid value: integer out of range");
  // A family may leave the wanted type untold.
  Words untold = kWithin;
  untold.tell_expected = false;
  // The text keeps the key and the record name but drops the comma and the expected type.
  EXPECT_EQ(verdict(R"({"a":"1"})", untold, id), "invalid type for `a` in struct R");
}

// as_word hands any string to the word function, so with a total function only non-strings fail.
// as_array and as_object each refuse the other kind of container. Wrapping a reader in expecting()
// names the wanted type in the fault.
TEST(Fields, WordsAndContainersRefusedByTheirType) {
  enum class Mode { On, Unknown };
  const auto total = [](std::string_view w) { return w == "on" ? Mode::On : Mode::Unknown; };
  const auto mode = Fields::as_word(total);
  EXPECT_EQ(mode(parsed(R"("on")")), Mode::On);
  EXPECT_EQ(mode(parsed(R"("other")")), Mode::Unknown);
  EXPECT_EQ(mode(parsed("1")), std::nullopt);
  EXPECT_EQ(verdict(R"({"a":[1]})", Words{}, Fields::as_array), "ok");
  EXPECT_EQ(verdict(R"({"a":{}})", Words{}, Fields::as_array), "invalid type: expected a sequence");
  EXPECT_EQ(verdict(R"({"a":[]})", Words{}, Fields::as_object), "invalid type: expected a map");
  EXPECT_EQ(verdict(R"({"a":[]})", Words{}, halmo_proto::fields::expecting("a mode", mode)),
            "invalid type: expected a mode");
}

// A variant is either a bare word or an object with exactly one key whose value is null. More
// keys, a repeated key, a non-null value or an unknown word all give nullopt.
TEST(Fields, VariantsAsAWordOrAnObjectOfOneNullMember) {
  enum class Act { Ran, Hold };
  const auto word = [](std::string_view w) -> std::optional<Act> {
    if (w == "ran") return Act::Ran;
    if (w == "hold") return Act::Hold;
    return std::nullopt;
  };
  const auto act = Fields::as_variant(word);
  struct Case {
    const char* json;
    std::optional<Act> act;
  };
  const Case cases[] = {
      {R"("hold")", Act::Hold},
      {R"({"ran":null})", Act::Ran},
      {R"("skip")", std::nullopt},
      {R"({"skip":null})", std::nullopt},
      {R"({"ran":1})", std::nullopt},      // a variant that carries something
      {R"({"ran":{}})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"ran":null,"hold":null})", std::nullopt},
      {R"({"ran":null,"ran":null})", std::nullopt},
      {R"(["ran"])", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(act(parsed(c.json)), c.act) << c.json;
}

// After the first fault, every getter returns a default (0, empty text, a null value, a null
// pointer) even for fields that would read, and error() still reports the first fault.
TEST(Fields, FirstFaultWinsAndLaterGettersDoNothing) {
  const json::Json j = parsed(R"({"a":"x","b":2,"c":null})");
  Fields f(j);
  EXPECT_EQ(f.required("a", Fields::as_i64), 0);
  EXPECT_EQ(f.required("b", Fields::as_i64), 0);  // readable, but the record is already refused
  EXPECT_EQ(f.text("missing"), "");
  EXPECT_TRUE(f.any("b").is_null());
  EXPECT_EQ(f.present("b"), nullptr);
  EXPECT_EQ(f.error(), "invalid type: expected an integer");
}

// An empty repeated_key text turns the duplicate check off, and the first value is the one read.
TEST(Fields, RepeatedKeysMayBeLeftToALaterReader) {
  const json::Json j = parsed(R"({"a":"first","a":"second"})");
  Fields f(j, Words{.repeated_key = ""});
  EXPECT_EQ(f.text("a"), "first");
  EXPECT_TRUE(f.ok());
}

// A list passes on its element reader's own fault text, or gives the sequence type fault when the
// value is not an array. as_texts returns nullopt if any element is not a string.
TEST(Fields, ListsPassOnTheElementsFault) {
  const auto ints = Fields::as_list(Fields::as_int<std::uint8_t>);
  EXPECT_EQ(ints(parsed("[1,2]")).value(), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(ints(parsed("[1,256]")).error(), "invalid value: integer out of range");
  EXPECT_EQ(ints(parsed(R"({"0":1})")).error(), "invalid type: expected a sequence");
  EXPECT_EQ(Fields::as_list(Fields::as_text)(parsed("[1]")).error(), "invalid type: expected a string");
  EXPECT_EQ(Fields::as_texts(parsed(R"(["a",1])")), std::nullopt);
}

// int_tuple needs an array of exactly N integers, each fitting the element type. leading_ints
// reads only the first N values and ignores what follows.
TEST(Fields, NumberTuplesTakeTheirCountOfFittingIntegers) {
  using halmo_proto::fields::int_tuple;
  using Pair = std::array<std::uint16_t, 2>;
  struct Case {
    const char* json;
    std::optional<Pair> want;
  };
  const Case cases[] = {
      {"[1,65535]", Pair{1, 65535}}, {"[1,65536]", std::nullopt}, {"[-1,2]", std::nullopt},
      {"[1.0,2]", std::nullopt},     {"[1]", std::nullopt},       {"[1,2,3]", std::nullopt},
      {R"({"0":1})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ((int_tuple<std::uint16_t, 2>(parsed(c.json))), c.want) << c.json;
  // A prefix leaves what follows to its reader.
  const json::Json range = parsed(R"([5,6,"event"])");
  EXPECT_EQ((halmo_proto::fields::leading_ints<std::uint64_t, 2>(*range.as_array())),
            (std::array<std::uint64_t, 2>{5, 6}));
}

// read_text requires the text to be exactly one JSON value, an object with no repeated key. It
// returns nullopt when that check or any getter in the reader fails.
TEST(Fields, ReadTextTakesOnlyOneWholeRecord) {
  const auto on = [](const char* text) {
    return halmo_proto::fields::read_text<bool>(text, [](Fields& f) { return f.flag("on"); });
  };
  EXPECT_EQ(on(R"({"on":true,"x":1})"), true);
  EXPECT_EQ(on(R"({"on":false})"), false);
  EXPECT_EQ(on(R"({"on":true,"on":true})"), std::nullopt);
  EXPECT_EQ(on(R"({"on":1})"), std::nullopt);
  EXPECT_EQ(on(R"({"on":true} x)"), std::nullopt);
  EXPECT_EQ(on(R"([true])"), std::nullopt);
}

// One record with the two kinds of reader a record type may have.
struct Told {
  bool on = false;
  // Reads through read_record with keyed words and returns a Result that carries the fault text.
  static halmo_proto::Result<Told, std::string> from_json(const json::Json& j) {
    return halmo_proto::fields::read_record<Told>(Fields(j, kKeyed), [](Fields& f) { return Told{f.flag("on")}; });
  }
};
struct Untold {
  bool on = false;
  // Reads through read_json, which returns a plain optional with no fault text.
  static std::optional<Untold> from_json(const json::Json& j) {
    return halmo_proto::fields::read_json<Untold>(j, [](Fields& f) { return Untold{f.flag("on")}; });
  }
};

// parse_text accepts either form of from_json, and both forms agree on every case.
TEST(Fields, ParseTextTakesEitherKindOfReader) {
  struct Case { const char* text; std::optional<bool> on; };
  const Case cases[] = {
      {R"({"on":true})", true},
      {R"({"on":false,"x":1})", false},
      {R"({"on":1})", std::nullopt},             // the reader refuses
      {R"({"on":true,"on":true})", std::nullopt},
      {R"({"on":true} x)", std::nullopt},        // more than one value
      {"", std::nullopt},                        // no JSON
  };
  for (const auto& c : cases) {
    const std::optional<Told> told = halmo_proto::fields::parse_text<Told>(c.text);
    const std::optional<Untold> untold = halmo_proto::fields::parse_text<Untold>(c.text);
    EXPECT_EQ(told ? std::optional<bool>(told->on) : std::nullopt, c.on) << c.text;
    EXPECT_EQ(untold ? std::optional<bool>(untold->on) : std::nullopt, c.on) << c.text;
  }
}

// Described phrasing names the kind and value given. Integers appear as written, even past int64,
// and floats in their shortest form. Strings are quoted with escapes, while containers are named
// by kind only.
TEST(Fields, DescribedFaultsNameTheValueGiven) {
  struct Case {
    const char* json;
    std::string fault;
  };
  const Case cases[] = {
      {R"({"a":5})", "invalid type: integer `5`, expected a string"},
      {R"({"a":-5})", "invalid type: integer `-5`, expected a string"},
      {R"({"a":18446744073709551615})", "invalid type: integer `18446744073709551615`, expected a string"},
      {R"({"a":1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"a":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"a":null})", "invalid type: null, expected a string"},
      {R"({"a":[]})", "invalid type: sequence, expected a string"},
      {R"({"a":{}})", "invalid type: map, expected a string"},
      {R"("x\"y")", R"(invalid type: string "x\"y", expected struct R)"},
      {R"({"a":"x"})", "ok"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(verdict(c.json, halmo_proto::fields::described("struct R"), Fields::as_text), c.fault) << c.json;
}

// With described words, faults follow input order rather than call order. Walking the record, the
// first member whose value fails its reader, or the first repeat of a read key, wins over a
// missing field. In arrays, the values present are checked before the length. Keys nobody reads
// may repeat.
TEST(Fields, InputOrderTellsTheFaultMetFirst) {
  // Reads "a", "b", "c" in that order, each a required text.
  const auto first_fault = [](const char* text) {
    const json::Json j = parsed(text);
    Fields f(j, kKeys, halmo_proto::fields::described("struct R"));
    f.text("a");
    f.text("b");
    f.opt_text("c");
    return f.error().value_or("ok");
  };
  struct Case {
    const char* json;
    std::string fault;
  };
  const Case cases[] = {
      {R"({"b":1})", "invalid type: integer `1`, expected a string"},  // before the missing "a"
      {R"({"c":2,"a":1})", "invalid type: integer `2`, expected a string"},
      {R"({"a":"x","b":"y","a":"z"})", "duplicate field `a`"},
      {R"({"a":"x","a":"z","b":1})", "duplicate field `a`"},
      {R"({"a":1,"a":"z"})", "invalid type: integer `1`, expected a string"},
      {R"({"a":"x","b":"y","x":1,"x":2})", "ok"},  // keys nobody reads may repeat
      {R"({"c":"z"})", "missing field `a`"},
      {R"(["x",1,null])", "invalid type: integer `1`, expected a string"},
      {R"(["x","y"])", "invalid length 2, expected struct R with 3 elements"},
      {R"([1])", "invalid type: integer `1`, expected a string"},
      {R"([])", "invalid length 0, expected struct R with 3 elements"},
      {R"(["x","y",null,4])", "invalid length 4, expected fewer elements in array"},
      {R"(["x",2,null,4])", "invalid type: integer `2`, expected a string"},
      {R"(["x","y",null])", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_fault(c.json), c.fault) << c.json;

  // A fault the reader states itself comes after the walk.
  const json::Json j = parsed(R"({"a":"x","b":2})");
  Fields f(j, halmo_proto::fields::described("struct R"));
  f.fail("its own fault");
  f.text("b");
  // fail() was called first, yet the type fault of "b" found in the walk is the one reported.
  EXPECT_EQ(f.error(), "invalid type: integer `2`, expected a string");
}

// as_unsigned gives a value fault for an integer out of range, negatives included, and a type
// fault for a float or a string. 18446744073709551616 is past uint64, so it was read as the float
// 1.8446744073709552e19.
TEST(Fields, UnsignedReadersSayTypeAndRangeApart) {
  struct Case {
    const char* json;
    std::string u16;
    std::string u64;
  };
  const Case cases[] = {
      {"65535", "ok", "ok"},
      {"65536", "invalid value: integer `65536`, expected u16", "ok"},
      {"-1", "invalid value: integer `-1`, expected u16", "invalid value: integer `-1`, expected u64"},
      {"18446744073709551616", "invalid type: floating point `1.8446744073709552e19`, expected u16",
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"1.0", "invalid type: floating point `1.0`, expected u16", "invalid type: floating point `1.0`, expected u64"},
      {R"("1")", R"(invalid type: string "1", expected u16)", R"(invalid type: string "1", expected u64)"},
  };
  const auto said = [](const auto& read) { return read ? std::string("ok") : read.error(); };
  for (const auto& c : cases) {
    const json::Json j = parsed(c.json);
    EXPECT_EQ(said(Fields::as_unsigned<std::uint16_t>(j)), c.u16) << c.json;
    EXPECT_EQ(said(Fields::as_unsigned<std::uint64_t>(j)), c.u64) << c.json;
  }
}

// as_described_list describes a value that is not an array and passes on an element's described
// fault. unknown_variant lists the table's words in table order.
TEST(Fields, DescribedListsAndUnknownVariants) {
  const auto texts = Fields::as_described_list(Fields::as_text);
  EXPECT_EQ(texts(parsed(R"(["a","b"])")).value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(texts(parsed(R"("a")")).error(), R"(invalid type: string "a", expected a sequence)");
  EXPECT_EQ(texts(parsed(R"(["a",1])")).error(), "invalid type: integer `1`, expected a string");

  enum class Link { Lan, Wifi };
  constexpr halmo_proto::words::Table<Link, 2> kLinks{{{Link::Lan, "lan"}, {Link::Wifi, "wifi"}}};
  EXPECT_EQ(halmo_proto::fields::unknown_variant("ap", kLinks), "unknown variant `ap`, expected one of `lan`, `wifi`");
}

// Writer keeps members in the order they were added, unlike StateWriter, which sorts them. add_opt
// skips an empty optional, and int_list keeps element order.
TEST(FieldsWriter, MembersInTheOrderAdded) {
  const std::optional<int> none;
  const json::Json out = halmo_proto::fields::Writer()
                             .add("z", json::Json(1))
                             .add_opt("gone", none)
                             .add_opt("a", std::optional<bool>(true))
                             .add("ids", halmo_proto::fields::int_list({3, 1}))
                             .done();
  EXPECT_EQ(json::write(out), R"({"z":1,"a":true,"ids":[3,1]})");
}

// or_null turns an empty optional into null, while an empty string stays a string.
TEST(FieldsWriter, AbsentValuesAreWrittenAsNull) {
  using halmo_proto::fields::or_null;
  const json::Json out = halmo_proto::fields::Writer()
                             .add("text", or_null(std::optional<std::string>("x")))
                             .add("empty", or_null(std::optional<std::string>("")))
                             .add("no_text", or_null(std::optional<std::string>()))
                             .add("int", or_null(std::optional<std::int64_t>(-3)))
                             .add("no_int", or_null(std::optional<std::int64_t>()))
                             .done();
  EXPECT_EQ(json::write(out), R"({"text":"x","empty":"","no_text":null,"int":-3,"no_int":null})");
}

}  // namespace
