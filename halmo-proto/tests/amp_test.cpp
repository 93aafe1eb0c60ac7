/*
 * Checks the amplifier scheduling protocol. It covers time-of-day text, the JSON codecs for times
 * and on/off flags, error words, and playback slots with their checks, midnight-crossing geometry
 * and per-minute pick. Above those sit the schedule record and its event form, schedule changes
 * sent as "schedule_set" commands or page bodies, the daily log record, the sound-file list and
 * removal, and per-line thresholds. Events are read by dispatching on their "t" tag to the right
 * record. Readers either refuse the whole input or, where a test shows it, drop only bad entries.
 */
#include "halmo_proto/amp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "halmo_test/json.hpp"

namespace {

using halmo_proto::device_msg::Cmd;
using halmo_proto::value::Value;
using namespace halmo_proto::amp;
namespace json = halmo_proto::json;
using halmo_test::parsed;

// Builds a slot without checking it. The times must be valid HH:MM text because the parse result
// is dereferenced directly; the file defaults to "a.mp3" and the volume to 50.
Slot slot(std::uint8_t amp, const char* start, const char* end, std::string file = "a.mp3", std::uint8_t vol = 50) {
  return Slot{amp, *parse_hhmm(start), *parse_hhmm(end), std::move(file), vol};
}

// Uses `insert_or_assign`, so a repeated key keeps its last value. The command name "x" is not
// looked at by the readers these tests call.
Cmd cmd_with(std::initializer_list<std::pair<const char*, Value>> params) {
  Cmd cmd{"c1", "x", {}};
  for (const auto& [k, v] : params) cmd.params.insert_or_assign(k, v);
  return cmd;
}

// ---- Time of day ----

TEST(ParseHhmm, ShapeAndBounds) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> minutes;
  };
  // The result is minutes since midnight, for example 7*60+5 = 425. Surrounding whitespace is
  // trimmed, the hour takes one or two ASCII digits in 0..23 and the minutes exactly two digits in
  // 0..59. Signs, inner spaces, seconds and three-digit hours are refused.
  const Case cases[] = {
      {" 7:05 ", 425},      {"07:05", 425},  {"00:00", 0},       {"23:59", 1439},   {"\t12:30\n", 750},
      {"24:00", {}},        {"07:60", {}},   {"7:5", {}},        {"075", {}},       {"07:05:00", {}},
      {"+7:05", {}},        {"07 :05", {}},  {"", {}},           {"007:05", {}},    {":05", {}},
      {"-1:05", {}},        {"07:-5", {}},   {"\xd9\xa1:05", {}},  // Arabic-Indic one is no ASCII digit
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hhmm(c.text), c.minutes) << c.text;
}

// `fmt_hhmm` reduces its input modulo 1440 first. 1505 becomes 65, written "01:05", and 65535 -
// 45*1440 = 735 is written "12:15".
TEST(FmtHhmm, WrapsAtADay) {
  EXPECT_EQ(fmt_hhmm(0), "00:00");
  EXPECT_EQ(fmt_hhmm(1439), "23:59");
  EXPECT_EQ(fmt_hhmm(1440), "00:00");
  EXPECT_EQ(fmt_hhmm(1505), "01:05");
  EXPECT_EQ(fmt_hhmm(65535), "12:15");
}

// `hhmm::read` accepts only JSON strings and fails with its own message when the text is not a
// valid time. A number fails with a different message. `write` pads to two-digit hours.
TEST(HhmmCodec, StringsOnlyWithItsOwnMessage) {
  EXPECT_EQ(*hhmm::read(json::Json("5:30")), 330);
  EXPECT_EQ(hhmm::read(json::Json("25:00")).error(), "giờ phải có dạng HH:MM");
  EXPECT_FALSE(hhmm::read(json::Json(330)));
  EXPECT_NE(hhmm::read(json::Json(330)).error(), "giờ phải có dạng HH:MM");
  EXPECT_EQ(json::write(hhmm::write(330)), R"("05:30")");
}

TEST(FlagsCodec, TwoFlagsFromIntegersOrBooleans) {
  struct Case {
    const char* json;
    std::optional<Flags> flags;
  };
  // Each of the first two elements must be a boolean or an integer that fits in 64 signed bits;
  // any nonzero integer, including -1, reads as true. Floats, strings, nulls, short arrays and
  // non-arrays fail, while elements past the second are never read.
  const Case cases[] = {
      {"[true,false]", Flags{true, false}},
      {"[1,0]", Flags{true, false}},
      {"[1,0,1]", Flags{true, false}},
      {R"([0,1,"x"])", Flags{false, true}},  // past the second, nothing is looked at
      {"[-1,0]", Flags{true, false}},
      {"[9223372036854775807,0]", Flags{true, false}},
      {"[9223372036854775808,0]", {}},
      {"[1]", {}},
      {"[]", {}},
      {"[1.0,0]", {}},
      {R"(["1",0])", {}},
      {"[null,0]", {}},
      {"{}", {}},
      {"null", {}},
  };
  for (const auto& c : cases) {
    auto r = flags::read(parsed(c.json));
    EXPECT_EQ(r.ok(), c.flags.has_value()) << c.json;
    if (r.ok() && c.flags) {
      EXPECT_EQ(*r, *c.flags) << c.json;
    }
    // Every kind of flags failure reports the same message, whatever the cause.
    if (!r.ok()) {
      EXPECT_EQ(r.error(), "`on` phải là mảng hai phần tử") << c.json;
    }
  }
  // Flags always write as 1 and 0, even when they were read as booleans.
  EXPECT_EQ(json::write(flags::write({true, false})), "[1,0]");
}

TEST(AmpErrWords, ExactMatchOnly) {
  const AmpErr all[] = {AmpErr::BadParams, AmpErr::BadSlot,      AmpErr::TooManySlots, AmpErr::NoFile,
                        AmpErr::InUse,     AmpErr::BadThreshold, AmpErr::SaveFailed};
  // Each error word parses back to its own error.
  for (AmpErr e : all) EXPECT_EQ(parse_err(word(e)), e) << word(e);
  EXPECT_EQ(word(AmpErr::BadSlot), "khung_sai");
  EXPECT_EQ(word(AmpErr::SaveFailed), "luu_hong");
  // `parse_err` neither trims nor folds case, so a capital letter or a trailing space gives no
  // error value.
  EXPECT_EQ(parse_err("Khung_sai"), std::nullopt);
  EXPECT_EQ(parse_err("khung_sai "), std::nullopt);
  EXPECT_EQ(parse_err(""), std::nullopt);
}

// ---- Slots ----

TEST(SlotReading, WholeRecordObjectOrArray) {
  // The object form takes keys in any order and ignores unknown ones, and a missing "file" becomes
  // empty. Written back, the keys follow the field order amp, start, end, file, vol.
  auto s = Slot::from_json(parsed(R"({"vol":40,"start":"5:30","end":"06:00","amp":2,"extra":null})"));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(*s, (Slot{2, 330, 360, "", 40}));  // no "file": empty
  EXPECT_EQ(json::write(s->to_json_value()), R"({"amp":2,"start":"05:30","end":"06:00","file":"","vol":40})");

  // The array form is positional in field order. An end earlier than the start is kept as is:
  // 22:00 is 1320 and 02:00 is 120.
  auto positional = Slot::from_json(parsed(R"([1,"22:00","02:00","x.mp3",100])"));
  ASSERT_TRUE(positional);
  EXPECT_EQ(*positional, (Slot{1, 1320, 120, "x.mp3", 100}));

  // A bad time inside a slot fails with the time codec's own message.
  EXPECT_EQ(Slot::from_json(parsed(R"({"amp":1,"start":"25:00","end":"06:00","vol":1})")).error(),
            "giờ phải có dạng HH:MM");
  const char* refused[] = {
      R"({"amp":1,"start":330,"end":"06:00","vol":1})",                // a time as a number
      R"({"amp":1,"start":"05:30","end":"06:00"})",                    // no volume
      R"({"amp":256,"start":"05:30","end":"06:00","vol":1})",          // wider than 8 bits
      R"({"amp":-1,"start":"05:30","end":"06:00","vol":1})",
      R"({"amp":1.0,"start":"05:30","end":"06:00","vol":1})",
      R"({"amp":1,"start":"05:30","end":"06:00","vol":1,"file":null})",
      R"({"amp":1,"amp":1,"start":"05:30","end":"06:00","vol":1})",    // key given twice
      R"([1,"05:30","06:00","",1,0])",                                 // more values than fields
      R"([1,"05:30","06:00"])",                                        // required volume left off
      R"("05:30")",
  };
  // Each refused text must fail as a whole; no partial slot is returned.
  for (const char* text : refused) EXPECT_FALSE(Slot::from_json(parsed(text))) << text;
}

TEST(CheckSlots, EverySlotRule) {
  struct Case {
    Slot s;
    bool ok;
  };
  // A slot passes only when amp is 1 or 2, start and end differ and are both below 1440, and vol
  // is at most 100. Its file may be empty but at most 40 bytes, must be valid UTF-8 without '/',
  // '\\', '"' or C0, DEL or C1 controls, and may not be "." or "..".
  const Case cases[] = {
      {slot(1, "08:00", "09:00"), true},
      {slot(2, "22:00", "02:00"), true},
      {slot(1, "08:00", "09:00", ""), true},
      {slot(1, "08:00", "09:00", std::string(40, 'a')), true},
      {slot(1, "08:00", "09:00", "chim én.mp3"), true},
      {slot(0, "08:00", "09:00"), false},
      {slot(3, "08:00", "09:00"), false},
      {slot(1, "08:00", "08:00"), false},
      {Slot{1, 1440, 60, "a", 1}, false},
      {Slot{1, 60, 1440, "a", 1}, false},
      {slot(1, "08:00", "09:00", "a", 101), false},
      {slot(1, "08:00", "09:00", std::string(41, 'a')), false},
      {slot(1, "08:00", "09:00", "a/b"), false},
      {slot(1, "08:00", "09:00", "a\\b"), false},
      {slot(1, "08:00", "09:00", "a\"b"), false},
      {slot(1, "08:00", "09:00", "a\x1f"), false},
      {slot(1, "08:00", "09:00", "a\x7f"), false},
      {slot(1, "08:00", "09:00", "a\xc2\x85"), false},  // U+0085
      {slot(1, "08:00", "09:00", "a\xc2\xa0"), true},   // U+00A0 is past the controls
      {slot(1, "08:00", "09:00", "a\xff"), false},      // not UTF-8
      {slot(1, "08:00", "09:00", "."), false},
      {slot(1, "08:00", "09:00", ".."), false},
      {slot(1, "08:00", "09:00", "..."), true},
  };
  for (const auto& c : cases) {
    // Any failing slot rule gives BadSlot; a passing list gives no error.
    EXPECT_EQ(check_slots({c.s}), c.ok ? std::nullopt : std::optional(AmpErr::BadSlot))
        << fmt_hhmm(c.s.start) << "-" << fmt_hhmm(c.s.end) << " " << c.s.file;
  }
}

// Up to 16 slots are accepted even when they fully overlap.
TEST(CheckSlots, CountsBeforeLookingAtSlots) {
  std::vector<Slot> sixteen(16, slot(1, "08:00", "09:00"));
  EXPECT_EQ(check_slots(sixteen), std::nullopt);  // overlaps are allowed
  auto seventeen = sixteen;
  seventeen.push_back(slot(1, "08:00", "09:00"));
  // The count is checked before any slot, so 17 slots report TooManySlots even when one slot has a
  // bad amp.
  EXPECT_EQ(check_slots(seventeen), AmpErr::TooManySlots);
  seventeen[0].amp = 3;
  EXPECT_EQ(check_slots(seventeen), AmpErr::TooManySlots);
  EXPECT_EQ(check_slots({}), std::nullopt);
  // A bad slot anywhere in the list is found, not only the first one.
  EXPECT_EQ(check_slots({slot(1, "08:00", "09:00"), slot(5, "08:00", "09:00")}), AmpErr::BadSlot);
}

TEST(SlotGeometry, PiecesAcrossMidnight) {
  using P = std::vector<MinuteRange>;
  // A slot crossing midnight splits into [0,end) and [start,1440), listed with the early piece
  // first: 22:00-02:00 gives {0,120} and {1320,1440}.
  EXPECT_EQ(slot(1, "22:00", "02:00").pieces(), (P{{0, 120}, {1320, 1440}}));
  // An end of 00:00 means midnight, so no early piece is made and the late piece runs to 1440.
  EXPECT_EQ(slot(1, "22:00", "00:00").pieces(), (P{{1320, 1440}}));
  EXPECT_EQ(slot(1, "08:00", "09:00").pieces(), (P{{480, 540}}));
  // An empty slot still yields one zero-length piece.
  EXPECT_EQ(slot(1, "08:00", "08:00").pieces(), (P{{480, 480}}));
}

TEST(SlotGeometry, OverlapsAcrossMidnight) {
  struct Case {
    Slot a, b;
    bool overlap;
  };
  // Overlap is tested on the half-open pieces, so slots that only touch at an end, including at
  // midnight, do not overlap. Slots on different amps never overlap.
  const Case cases[] = {
      {slot(1, "22:00", "02:00"), slot(1, "01:00", "03:00"), true},
      {slot(1, "22:00", "02:00"), slot(1, "02:00", "22:00"), false},
      {slot(1, "22:00", "02:00"), slot(1, "23:00", "01:00"), true},
      {slot(1, "22:00", "00:00"), slot(1, "00:00", "01:00"), false},
      {slot(1, "22:00", "00:30"), slot(1, "00:00", "01:00"), true},
      {slot(1, "08:00", "09:00"), slot(1, "09:00", "10:00"), false},
      {slot(1, "08:00", "09:00"), slot(1, "08:59", "10:00"), true},
      {slot(1, "08:00", "09:00"), slot(2, "08:00", "09:00"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.overlaps(c.b), c.overlap) << fmt_hhmm(c.a.start) << "-" << fmt_hhmm(c.a.end) << " vs "
                                            << fmt_hhmm(c.b.start) << "-" << fmt_hhmm(c.b.end);
    // Overlap is checked both ways round, so the result must not depend on argument order.
    EXPECT_EQ(c.b.overlaps(c.a), c.overlap);
  }
}

TEST(SlotPick, FirstCoveringSlotOfTheAmplifier) {
  const std::vector<Slot> slots{slot(2, "00:00", "23:00"), slot(1, "22:00", "02:00"), slot(1, "01:00", "03:00"),
                                slot(1, "10:00", "10:00")};
  struct Case {
    std::uint8_t amp;
    std::uint16_t minute;
    std::optional<std::size_t> index;
  };
  // `pick` returns the index of the first slot for that amp whose pieces contain the minute. At
  // minute 60 both slot 1 (22:00-02:00) and slot 2 (01:00-03:00) cover it, and slot 1 wins. Minute
  // 120 is slot 1's excluded end, so slot 2 is picked. Minute 1380 is the end of amp 2's slot, so
  // none is picked.
  const Case cases[] = {
      {1, 30, 1},   {1, 1320, 1}, {1, 1439, 1}, {1, 0, 1},     {1, 60, 1},  // the earlier slot wins
      {1, 119, 1},  {1, 120, 2},  {1, 179, 2},  {1, 180, {}},  {1, 1319, {}},
      {1, 600, {}},  // an empty slot covers no minute
      {2, 0, 0},    {2, 1380, {}}, {3, 30, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(pick(slots, c.amp, c.minute), c.index) << int(c.amp) << " " << c.minute;
  EXPECT_EQ(pick({}, 1, 0), std::nullopt);
}

// ---- Schedules ----

TEST(AmpSched, TimeZoneFallsBackOutsideItsRange) {
  struct Case {
    std::optional<std::int32_t> tz_min;
    std::int32_t tz;
  };
  // `tz()` returns `tz_min` when it lies in -720..840 inclusive; out-of-range or absent values
  // fall back to 420.
  const Case cases[] = {{840, 840}, {841, 420}, {-720, -720}, {-721, 420}, {0, 0}, {{}, 420}};
  for (const auto& c : cases) {
    AmpSched s;
    s.tz_min = c.tz_min;
    EXPECT_EQ(s.tz(), c.tz) << c.tz_min.value_or(9999);
  }
}

TEST(AmpSched, FromMapReadsWholeAndChecksSlots) {
  struct Case {
    const char* json;
    bool ok;
  };
  // `from_map` needs "on". "slot", when present, must be an array of exactly two integers in
  // 0..255, and "slots" may not be null. "time" must be a string or null, and tz_min any 32-bit
  // integer, with range handled later by `tz()`. Slots pass through the slot checks, and duplicate
  // keys are refused. A positional array with nulls for the optional fields is also read.
  const Case cases[] = {
      {R"({"t":"schedule","ref":"r","on":[0,0]})", true},
      {R"({"on":[1,1],"slot":[3,255],"time":null,"tz_min":null})", true},
      {R"({"on":[1,1],"time":"x","tz_min":-2147483648})", true},
      {R"([null,null,[1,0]])", true},
      {R"({"slots":[]})", false},  // no "on"
      {R"({"on":[1,1],"slot":[1]})", false},
      {R"({"on":[1,1],"slot":[1,2,3]})", false},
      {R"({"on":[1,1],"slot":[1,256]})", false},
      {R"({"on":[1,1],"slot":null})", false},
      {R"({"on":[1,1],"slots":null})", false},
      {R"({"on":[1,1],"tz_min":2147483648})", false},
      {R"({"on":[1,1],"time":5})", false},
      {R"({"on":[1,1],"slots":[{"amp":3,"start":"08:00","end":"09:00","vol":1}]})", false},
      {R"({"on":[1,1],"slots":[{"amp":1,"start":"08:00","end":"08:00","vol":1}]})", false},
      {R"({"on":[1,1],"slots":[{"amp":1,"start":"08:00","end":"09:00"}]})", false},
      {R"({"on":[1,1],"on":[1,1]})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AmpSched::from_map(parsed(c.json)).has_value(), c.ok) << c.json;

  auto s = AmpSched::from_map(parsed(R"({"t":"schedule","ref":"r","on":[0,0]})"));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->slots.empty());
  // A schedule without "slot" or "slots" gets {0,0} and an empty list.
  EXPECT_EQ(s->slot, (std::array<std::uint8_t, 2>{0, 0}));
}

TEST(AmpSched, EventKeysSortedAtEveryLevel) {
  AmpSched s;
  s.on = {true, true};
  s.slots = {slot(1, "22:00", "02:00", "a.mp3", 70)};
  // The event form sorts keys at every level, so slot records appear as amp, end, file, start,
  // vol, unlike `Slot::to_json_value`'s field order. "slot" and "slots" are always written.
  EXPECT_EQ(s.to_event_json(std::nullopt),
            R"({"on":[1,1],"slot":[0,0],"slots":[{"amp":1,"end":"02:00","file":"a.mp3","start":"22:00","vol":70}],)"
            R"("t":"schedule"})");
  s.time = "t0";
  s.tz_min = -60;
  // ref, time and tz_min are written only when present, and `from_map` reads the event back to an
  // equal schedule.
  EXPECT_EQ(s.to_event_json(std::string("r1")),
            R"({"on":[1,1],"ref":"r1","slot":[0,0],"slots":[{"amp":1,"end":"02:00","file":"a.mp3","start":"22:00",)"
            R"("vol":70}],"t":"schedule","time":"t0","tz_min":-60})");
  EXPECT_EQ(AmpSched::from_map(parsed(s.to_event_json(std::string("r1")))), s);
}

TEST(AmpWithHead, TagAndReferenceOverTheRecord) {
  // `with_head` replaces any non-object record with just the head. Otherwise it overwrites
  // existing "t" and "ref" and writes every nested object's keys sorted.
  EXPECT_EQ(with_head(json::Json(5), "files", std::nullopt), R"({"t":"files"})");
  EXPECT_EQ(with_head(parsed(R"({"t":"old","ref":"old","b":{"z":1,"a":[{"y":1,"x":2}]}})"), "thr", std::string("n")),
            R"({"b":{"a":[{"x":2,"y":1}],"z":1},"ref":"n","t":"thr"})");
  // Not shortened here: the writer carries what it is given.
  const std::string long_ref(70, 'r');
  EXPECT_EQ(with_head(json::Json::object(), "thr", long_ref), R"({"ref":")" + long_ref + R"(","t":"thr"})");
}

TEST(AmpSchedSet, CheckNeedsAPart) {
  // A change must carry slots, flags or both; slots go through `check_slots`, so amp 3 gives
  // BadSlot.
  EXPECT_EQ(AmpSchedSet{}.check(), AmpErr::BadParams);
  EXPECT_EQ((AmpSchedSet{std::nullopt, Flags{true, false}}.check()), std::nullopt);
  EXPECT_EQ((AmpSchedSet{std::vector<Slot>{}, std::nullopt}.check()), std::nullopt);
  EXPECT_EQ((AmpSchedSet{std::vector<Slot>{slot(3, "08:00", "09:00")}, Flags{}}.check()), AmpErr::BadSlot);
}

TEST(AmpSchedSet, CommandCarriesCompactJsonInFieldOrder) {
  AmpSchedSet change{std::vector<Slot>{slot(1, "22:00", "02:00", "chim \"x.mp3", 70)}, Flags{true, false}};
  // Each present part becomes one Text param holding compact JSON, with slot records in field
  // order and quotes escaped inside the file name.
  const Cmd cmd = change.to_cmd("id-7");
  EXPECT_EQ(cmd.id, "id-7");
  EXPECT_EQ(cmd.name, "schedule_set");
  ASSERT_EQ(cmd.params.size(), 2u);
  EXPECT_EQ(cmd.params.at("on"), Value::Text("[1,0]"));
  // Written as it stands, even when a check would refuse it: the writer never
  // swaps in another schedule.
  EXPECT_EQ(cmd.params.at("slots"),
            Value::Text(R"([{"amp":1,"start":"22:00","end":"02:00","file":"chim \"x.mp3","vol":70}])"));
  // A change with neither part produces no params.
  EXPECT_EQ(AmpSchedSet{}.to_cmd("x").params.size(), 0u);
}

TEST(AmpSchedSet, FromCmdRefusalsInKeyOrder) {
  // Builds "[{},{},...]" with seventeen empty objects, enough to trip the slot count before any
  // slot is read.
  const std::string seventeen = [] {
    std::string s = "[";
    for (int i = 0; i < 17; ++i) s += i ? ",{}" : "{}";
    return s + "]";
  }();
  struct Case {
    Cmd cmd;
    std::optional<AmpErr> err;
  };
  // No params, a non-Text value, unparseable text or bad flags give BadParams; the "on" text may
  // have surrounding spaces. Slots that are not an array or fail a slot rule give BadSlot, and
  // more than 16 give TooManySlots. Any unknown key gives BadParams.
  const Case cases[] = {
      {cmd_with({}), AmpErr::BadParams},
      {cmd_with({{"on", Value::Text("[1,0]")}}), std::nullopt},
      {cmd_with({{"on", Value::Text(" [1,0] ")}}), std::nullopt},
      {cmd_with({{"on", Value::Text("[1]")}}), AmpErr::BadParams},
      {cmd_with({{"on", Value::Text("[1,0")}}), AmpErr::BadParams},
      {cmd_with({{"on", Value::Bool(true)}}), AmpErr::BadParams},
      {cmd_with({{"slots", Value::Text("[]")}}), std::nullopt},
      {cmd_with({{"slots", Value::Text("nope")}}), AmpErr::BadParams},
      {cmd_with({{"slots", Value::Text("{}")}}), AmpErr::BadSlot},
      {cmd_with({{"slots", Value::Text(seventeen)}}), AmpErr::TooManySlots},
      {cmd_with({{"slots", Value::Text("[{}]")}}), AmpErr::BadSlot},
      {cmd_with({{"slots", Value::Text(R"([{"amp":1,"start":"8:00","end":"8:00","vol":1}])")}}), AmpErr::BadSlot},
      {cmd_with({{"slots", Value::Text(R"([{"amp":1,"start":"8:00","end":"9:00","vol":1,"file":".."}])")}}),
       AmpErr::BadSlot},
      {cmd_with({{"on", Value::Text("[1,0]")}, {"x", Value::Text("[]")}}), AmpErr::BadParams},
      // "on" comes first: its fault decides over the slots'.
      {cmd_with({{"on", Value::Text("[1]")}, {"slots", Value::Text(seventeen)}}), AmpErr::BadParams},
      {cmd_with({{"a", Value::Text("1")}, {"slots", Value::Text(seventeen)}}), AmpErr::BadParams},
      {cmd_with({{"on", Value::Text("[0,0]")}, {"slots", Value::Text("{}")}}), AmpErr::BadSlot},
  };
  for (const auto& c : cases) {
    auto r = AmpSchedSet::from_cmd(c.cmd);
    EXPECT_EQ(r.ok(), !c.err.has_value()) << halmo_proto::device_msg::debug(c.cmd);
    if (!r.ok() && c.err) {
      EXPECT_EQ(r.error(), *c.err) << halmo_proto::device_msg::debug(c.cmd);
    }
  }
  auto only_on = AmpSchedSet::from_cmd(cmd_with({{"on", Value::Text("[1,0]")}}));
  ASSERT_TRUE(only_on);
  EXPECT_EQ(*only_on, (AmpSchedSet{std::nullopt, Flags{true, false}}));
}

TEST(AmpSchedSet, CommandRoundTripsEveryValidChange) {
  std::vector<Slot> full;
  // Sixteen valid slots alternate amps 1 and 2, each an hour long starting every 90 minutes. Its
  // end is (start+1500) mod 1440, so i=15 starts at 1350 and ends at 1410.
  for (int i = 0; i < 16; ++i)
    full.push_back(Slot{static_cast<std::uint8_t>(1 + i % 2), static_cast<std::uint16_t>(i * 90),
                        static_cast<std::uint16_t>((i * 90 + 1500) % 1440), "tiếng chim " + std::to_string(i), 100});
  const AmpSchedSet changes[] = {
      {std::nullopt, Flags{false, true}},
      {std::vector<Slot>{}, std::nullopt},
      {std::vector<Slot>{slot(1, "22:00", "00:00", "", 0), slot(2, "23:59", "00:00", "x", 100)}, Flags{true, true}},
      {full, Flags{false, false}},
  };
  for (const auto& change : changes) {
    ASSERT_EQ(change.check(), std::nullopt);
    auto back = AmpSchedSet::from_cmd(change.to_cmd("c"));
    ASSERT_TRUE(back) << word(back.error());
    EXPECT_EQ(*back, change);
    // Each checked change also round-trips through the page-body JSON form.
    EXPECT_EQ(AmpSchedSet::from_json(parsed(change.to_json())), change) << change.to_json();
  }
}

TEST(AmpSchedSet, PageBodyForm) {
  AmpSchedSet change{std::vector<Slot>{slot(2, "05:00", "06:00", "a", 9)}, Flags{true, false}};
  // The page body writes only present parts, "on" before "slots", with slot records in field
  // order; an empty change writes "{}".
  EXPECT_EQ(change.to_json(), R"({"on":[1,0],"slots":[{"amp":2,"start":"05:00","end":"06:00","file":"a","vol":9}]})");
  EXPECT_EQ(AmpSchedSet{}.to_json(), "{}");
  EXPECT_EQ(AmpSchedSet::from_json(parsed("{}")), AmpSchedSet{});
  // The page body refuses bad flags, a repeated key and any non-object value.
  EXPECT_EQ(AmpSchedSet::from_json(parsed(R"({"on":[1]})")), std::nullopt);
  EXPECT_EQ(AmpSchedSet::from_json(parsed(R"({"on":[1,0],"on":[1,0]})")), std::nullopt);
  EXPECT_EQ(AmpSchedSet::from_json(parsed(R"([[1,0]])")), std::nullopt);
}

TEST(AmpDay, EveryKeyHasItsEmptyValue) {
  auto empty = AmpDay::from_json(parsed("{}"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, AmpDay{});
  // Every key of the daily record is optional: caps defaults to "", changes to an empty list, now
  // to 0 and sched to absent. An absent sched is left out when written.
  EXPECT_EQ(json::write(empty->to_json_value()), R"({"caps":"","changes":[],"now":0})");

  auto day = AmpDay::from_json(parsed(
      R"({"now":1700000000,"changes":[{"p":"ch1_play","ts":-5,"v":"1"},["ch2_play",9,"0"]],"sched":null,"caps":"c"})"));
  ASSERT_TRUE(day) << day.error();
  EXPECT_EQ(day->now, 1700000000);
  EXPECT_EQ(day->sched, std::nullopt);
  EXPECT_EQ(day->changes, (std::vector<AmpChange>{{"ch1_play", -5, "1"}, {"ch2_play", 9, "0"}}));
  EXPECT_EQ(AmpDay::from_json(parsed(json::write(day->to_json_value()))).value(), *day);

  // The schedule inside a day is read, not checked.
  auto with_sched = AmpDay::from_json(parsed(R"({"sched":{"on":[1,0],"slots":[{"amp":7,"start":"1:00","end":"1:00","vol":1}]}})"));
  ASSERT_TRUE(with_sched);
  ASSERT_TRUE(with_sched->sched);
  EXPECT_EQ(with_sched->sched->slots.size(), 1u);

  // Refused: a change without ts, a non-integral or out-of-range ts, null lists or caps, a
  // fractional now, a schedule without "on", and repeated keys.
  const char* refused[] = {
      R"({"changes":[{"p":"x","v":"1"}]})",
      R"({"changes":[{"p":"x","ts":1.0,"v":"1"}]})",
      R"({"changes":[{"p":"x","ts":9223372036854775808,"v":"1"}]})",
      R"({"changes":null})",
      R"({"caps":null})",
      R"({"now":1.5})",
      R"({"sched":{"slots":[]}})",
      R"({"caps":"a","caps":"b"})",
  };
  for (const char* text : refused) EXPECT_FALSE(AmpDay::from_json(parsed(text))) << text;
}

// ---- Sound files ----

TEST(AmpFiles, FromMapDropsBadNamesAndCuts) {
  auto none = AmpFiles::from_map(parsed(R"({"files":[]})"));
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, AmpFiles{});

  // Entries failing the file-name rule are dropped without failing the list: here the 41-character
  // name, the empty name and the one with a backslash. A positional ["d",5] entry is read.
  auto some = AmpFiles::from_map(parsed(std::string(R"({"t":"files","total_kb":100,"free_kb":7,"files":[)") +
                                       R"({"name":"a","kb":1},{"name":")" + std::string(41, 'x') + R"(","kb":2},)" +
                                       R"({"name":"","kb":3},{"name":"b\\c","kb":4},["d",5]]})"));
  ASSERT_TRUE(some);
  EXPECT_EQ(some->total_kb, 100u);
  EXPECT_EQ(some->free_kb, 7u);
  EXPECT_EQ(some->files, (std::vector<AmpFile>{{"a", 1}, {"d", 5}}));

  // Seventy entries are built to show that only the first 64 are kept, ending at "f63".
  std::string seventy = R"({"files":[)";
  for (int i = 0; i < 70; ++i) seventy += (i ? "," : "") + std::string(R"({"name":"f)") + std::to_string(i) + R"(","kb":1})";
  auto cut = AmpFiles::from_map(parsed(seventy + "]}"));
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->files.size(), 64u);
  EXPECT_EQ(cut->files.back().name, "f63");

  // A missing name or kb, sizes that are negative, fractional or do not fit 32 bits unsigned, a
  // non-array files value, and a repeated key each refuse the whole list.
  const char* refused[] = {
      R"({"files":[{"name":"a"}]})",        R"({"files":[{"kb":1}]})",  R"({"total_kb":-1})",
      R"({"total_kb":1.0})",                R"({"free_kb":4294967296})", R"({"files":{}})",
      R"({"files":[{"name":"a","kb":1,"kb":1}]})",
  };
  for (const char* text : refused) EXPECT_EQ(AmpFiles::from_map(parsed(text)), std::nullopt) << text;
}

TEST(AmpFiles, EventForm) {
  AmpFiles files{1000, 200, {{"a.mp3", 12}}};
  // The event form sorts keys at every level and adds the "t":"files" tag and the ref; the plain
  // record keeps field order.
  EXPECT_EQ(files.to_event_json(std::string("r")),
            R"({"files":[{"kb":12,"name":"a.mp3"}],"free_kb":200,"ref":"r","t":"files","total_kb":1000})");
  EXPECT_EQ(json::write(files.to_json_value()), R"({"total_kb":1000,"free_kb":200,"files":[{"name":"a.mp3","kb":12}]})");
}

TEST(FileRmCmd, OnlyAPlainFileName) {
  auto cmd = file_rm_cmd("c9", "chim én.mp3");
  ASSERT_TRUE(cmd);
  // `file_rm_cmd` makes a "file_rm" command whose only param is the name, and non-ASCII names are
  // allowed.
  EXPECT_EQ(*cmd, (Cmd{"c9", "file_rm", {{"name", Value::Text("chim én.mp3")}}}));
  // Names are refused when empty, "." or "..", when they hold a slash or backslash, or when longer
  // than 40. Control characters, including NUL and newline, and invalid UTF-8 are refused too;
  // other names starting with a dot pass.
  const std::string refused[] = {"", ".", "..", "../etc/passwd", "a/b", "a\\b", std::string(41, 'a'),
                                 std::string("a\0b", 3), "a\nb", "\xff"};
  for (const auto& name : refused) EXPECT_EQ(file_rm_cmd("c", name), std::nullopt) << name;
  EXPECT_TRUE(file_rm_cmd("c", "..."));
  EXPECT_TRUE(file_rm_cmd("c", ".hidden"));
}

TEST(AmpFileRm, PageRequest) {
  // The removal request reads from an object or a one-element array, and the name must be a
  // string.
  EXPECT_EQ(AmpFileRm::from_json(parsed(R"({"name":"a.mp3"})")), AmpFileRm{"a.mp3"});
  EXPECT_EQ(AmpFileRm::from_json(parsed(R"(["a.mp3"])")), AmpFileRm{"a.mp3"});
  EXPECT_EQ(AmpFileRm::from_json(parsed(R"({})")), std::nullopt);
  EXPECT_EQ(AmpFileRm::from_json(parsed(R"({"name":1})")), std::nullopt);
  EXPECT_EQ(json::write(AmpFileRm{"x"}.to_json_value()), R"({"name":"x"})");
}

// ---- Thresholds ----

TEST(AmpThr, FromMapKeepsOnlyValidPairs) {
  // `from_map` pairs chNX_lo with chNX_hi for the sides 1l, 1r, 2l and 2r. It keeps a pair only
  // when both are numbers with 0 <= lo < hi <= 5000. ch1r_lo has no partner and side 3l is
  // unknown, so only 1l survives.
  auto thr = AmpThr::from_map(parsed(R"({"ch1l_lo":100,"ch1l_hi":900.5,"ch1r_lo":50,"ch3l_lo":1,"ch3l_hi":2})"));
  EXPECT_EQ(thr.lines, (decltype(thr.lines){{"1l", Range{100.0, 900.5}}}));

  // Each of these drops the 1l pair: hi above 5000, lo equal to hi including 0/0, a negative lo, a
  // string, lo above hi, or a null. `from_map` returns an empty map rather than failing.
  const char* left_out[] = {
      R"({"ch1l_lo":100,"ch1l_hi":5000.1})", R"({"ch1l_lo":100,"ch1l_hi":100})", R"({"ch1l_lo":-1,"ch1l_hi":100})",
      R"({"ch1l_lo":"1","ch1l_hi":100})",    R"({"ch1l_lo":0,"ch1l_hi":0})",     R"({"ch1l_lo":5,"ch1l_hi":1})",
      R"({"ch1l_lo":null,"ch1l_hi":10})",
  };
  for (const char* text : left_out) EXPECT_TRUE(AmpThr::from_map(parsed(text)).lines.empty()) << text;
  EXPECT_EQ(AmpThr::from_map(parsed(R"({"ch2r_lo":0,"ch2r_hi":5000})")).lines.at("2r"), (Range{0, 5000}));
  // A non-object input gives an empty threshold map, not an error.
  EXPECT_TRUE(AmpThr::from_map(json::Json(7)).lines.empty());
}

TEST(AmpThr, CheckSet) {
  struct Case {
    const char* side;
    Range range;
    std::optional<AmpErr> err;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // `check_set` gives BadParams for an empty map or a side other than 1l, 1r, 2l or 2r, matched
  // case-sensitively. Otherwise each range needs finite values with 0 <= lo < hi <= 5000, or both
  // zero, else BadThreshold; 5000/5000 fails because only 0/0 may be equal.
  const Case cases[] = {
      {"1l", {0, 0}, std::nullopt},         {"1l", {0, 5000}, std::nullopt},
      {"2r", {4999.5, 5000}, std::nullopt}, {"1l", {5000, 5000}, AmpErr::BadThreshold},
      {"1l", {-1, 10}, AmpErr::BadThreshold}, {"1l", {10, 5000.5}, AmpErr::BadThreshold},
      {"1l", {10, 5}, AmpErr::BadThreshold},  {"1l", {0, inf}, AmpErr::BadThreshold},
      {"1l", {std::nan(""), 10}, AmpErr::BadThreshold},
      {"3l", {0, 10}, AmpErr::BadParams},     {"", {0, 10}, AmpErr::BadParams},
      {"1L", {0, 10}, AmpErr::BadParams},
  };
  for (const auto& c : cases) {
    AmpThr thr;
    thr.lines.emplace(c.side, c.range);
    EXPECT_EQ(thr.check_set(), c.err) << c.side << " " << c.range.lo << " " << c.range.hi;
  }
  EXPECT_EQ(AmpThr{}.check_set(), AmpErr::BadParams);
  // The first failing side in word order decides.
  AmpThr two;
  two.lines.emplace("1l", Range{10, 5});
  two.lines.emplace("9x", Range{0, 1});
  EXPECT_EQ(two.check_set(), AmpErr::BadThreshold);
}

TEST(AmpThr, FromCmd) {
  struct Case {
    Cmd cmd;
    std::optional<AmpErr> err;
  };
  // Keys must be "ch" + side + "_lo" or "_hi", and every side needs both halves. Values must be
  // Int or Float, not Text or Bool. Shape faults give BadParams, a bad range gives BadThreshold,
  // and 0/0 is accepted here as in `check_set`.
  const Case cases[] = {
      {cmd_with({{"ch1l_lo", Value::Int(100)}, {"ch1l_hi", Value::Float(800.0)}}), std::nullopt},
      {cmd_with({}), AmpErr::BadParams},
      {cmd_with({{"ch1l_lo", Value::Int(100)}}), AmpErr::BadParams},
      {cmd_with({{"ch1l_lo", Value::Int(1)}, {"ch1r_hi", Value::Int(9)}}), AmpErr::BadParams},
      {cmd_with({{"ch1l_lo", Value::Text("1")}, {"ch1l_hi", Value::Int(9)}}), AmpErr::BadParams},
      {cmd_with({{"ch1l_lo", Value::Bool(false)}, {"ch1l_hi", Value::Int(9)}}), AmpErr::BadParams},
      {cmd_with({{"xh1l_lo", Value::Int(1)}, {"ch1l_hi", Value::Int(9)}}), AmpErr::BadParams},
      {cmd_with({{"ch1l_lo", Value::Int(1)}, {"ch1l_mid", Value::Int(9)}}), AmpErr::BadParams},
      {cmd_with({{"ch_lo", Value::Int(1)}, {"ch_hi", Value::Int(9)}}), AmpErr::BadParams},  // empty side word
      {cmd_with({{"ch3l_lo", Value::Int(1)}, {"ch3l_hi", Value::Int(2)}}), AmpErr::BadParams},
      {cmd_with({{"ch1l_lo", Value::Int(10)}, {"ch1l_hi", Value::Int(5)}}), AmpErr::BadThreshold},
      {cmd_with({{"ch1l_lo", Value::Int(0)}, {"ch1l_hi", Value::Int(0)}}), std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = AmpThr::from_cmd(c.cmd);
    EXPECT_EQ(r.ok(), !c.err.has_value()) << halmo_proto::device_msg::debug(c.cmd);
    if (!r.ok() && c.err) {
      EXPECT_EQ(r.error(), *c.err) << halmo_proto::device_msg::debug(c.cmd);
    }
  }
  auto r = AmpThr::from_cmd(cases[0].cmd);
  ASSERT_TRUE(r);
  // An Int lo is held as a double, so 100 becomes 100.0.
  EXPECT_EQ(r->lines, (decltype(r->lines){{"1l", Range{100.0, 800.0}}}));
}

TEST(AmpThr, CommandRoundTripsEveryAcceptedMap) {
  AmpThr all;
  all.lines = {{"1l", {0, 0}}, {"1r", {0.1, 4999.9}}, {"2l", {100, 800}}, {"2r", {1e-9, 5000}}};
  AmpThr one;
  one.lines = {{"2r", {300, 301}}};
  for (const AmpThr& thr : {all, one}) {
    ASSERT_EQ(thr.check_set(), std::nullopt);
    // `to_cmd` writes two params per side, as Float values even when the number is integral.
    const Cmd cmd = thr.to_cmd("t1");
    EXPECT_EQ(cmd.name, "thr_set");
    EXPECT_EQ(cmd.params.size(), thr.lines.size() * 2);
    auto back = AmpThr::from_cmd(cmd);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, thr);
    // The record form round-trips every accepted map as well as the command does.
    EXPECT_EQ(AmpThr::from_json(parsed(json::write(thr.to_json_value()))), thr);
  }
  EXPECT_EQ(all.to_cmd("t1").params.at("ch2l_hi"), Value::Float(800.0));
}

TEST(AmpThr, EventWritesRealsWithAFraction) {
  AmpThr thr;
  thr.lines = {{"1l", {100, 800}}};
  // Event numbers always carry a fraction or an exponent, so 800 is written 800.0.
  EXPECT_EQ(thr.to_event_json(std::nullopt), R"({"ch1l_hi":800.0,"ch1l_lo":100.0,"t":"thr"})");
  thr.lines = {{"2r", {0.5, std::numeric_limits<double>::infinity()}}, {"1l", {1e-7, 1e21}}};
  // Very small and very large values use exponent form, and infinity is written as null.
  EXPECT_EQ(thr.to_event_json(std::string("r")),
            R"({"ch1l_hi":1e21,"ch1l_lo":1e-7,"ch2r_hi":null,"ch2r_lo":0.5,"ref":"r","t":"thr"})");
}

TEST(AmpThr, RecordForm) {
  AmpThr thr;
  thr.lines = {{"2l", {1, 2.5}}, {"1r", {0, 300}}};
  // The record nests sides under "lines", sorted by side, with each range written as lo then hi.
  EXPECT_EQ(json::write(thr.to_json_value()), R"({"lines":{"1r":{"lo":0.0,"hi":300.0},"2l":{"lo":1.0,"hi":2.5}}})");
  EXPECT_EQ(AmpThr::from_json(parsed("{}")), AmpThr{});
  // A range may also be read as a [lo, hi] array; an empty object gives an empty map.
  EXPECT_EQ(AmpThr::from_json(parsed(R"({"lines":{"1l":[1,2]}})"))->lines.at("1l"), (Range{1, 2}));
  const char* refused[] = {R"({"lines":{"1l":{"lo":1}}})", R"({"lines":{"1l":{"lo":1,"hi":"2"}}})",
                           R"({"lines":{"1l":[1,2],"1l":[1,2]}})", R"({"lines":[]})", R"({"lines":null})"};
  for (const char* text : refused) EXPECT_EQ(AmpThr::from_json(parsed(text)), std::nullopt) << text;
}

// ---- Events ----

TEST(AmpEvent, ReadsEachTag) {
  // `from_event` picks the record type from the "t" tag, trims surrounding whitespace, and reads
  // an empty threshold event as an empty map.
  auto thr = AmpEvent::from_event(R"( {"t":"thr"} )");
  ASSERT_TRUE(thr);
  ASSERT_TRUE(std::holds_alternative<AmpThr>(thr->body));
  EXPECT_TRUE(std::get<AmpThr>(thr->body).lines.empty());
  EXPECT_EQ(thr->ref, std::nullopt);

  // A ref longer than 64 characters is dropped while the event is still accepted.
  auto files = AmpEvent::from_event(R"({"t":"files","ref":")" + std::string(65, 'r') + R"("})");
  ASSERT_TRUE(files);
  EXPECT_TRUE(std::holds_alternative<AmpFiles>(files->body));
  EXPECT_EQ(files->ref, std::nullopt);

  auto sched = AmpEvent::from_event(R"({"t":"schedule","ref":")" + std::string(64, 'r') + R"(","on":[1,0]})");
  ASSERT_TRUE(sched);
  EXPECT_EQ(sched->ref, std::string(64, 'r'));
  // A 64-character ref is kept, and the schedule is written back with its default slot and empty
  // slots list.
  EXPECT_EQ(sched->to_json(), R"({"on":[1,0],"ref":")" + std::string(64, 'r') + R"(","slot":[0,0],"slots":[],"t":"schedule"})");

  // Refused: a schedule without "on", unknown or non-string tags, a missing tag, a top-level
  // array, a bad file entry and truncated JSON.
  const char* refused[] = {R"({"t":"schedule"})", R"({"t":"lamp"})", R"([{"t":"thr"}])", R"({"t":1})",
                           R"({"ref":"r"})",      R"({"t":"files","files":[{"name":"a"}]})", R"({"t":"thr")"};
  for (const char* text : refused) EXPECT_EQ(AmpEvent::from_event(text), std::nullopt) << text;
}

}  // namespace
