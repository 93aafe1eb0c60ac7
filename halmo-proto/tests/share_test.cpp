/*
 * Tests for the share records: the email check, the exact-word parsing of levels and statuses,
 * reading and rewriting each record, and refusing malformed input. Each record is read with
 * `written_back`, which writes it again so that the test can compare text. The output keys always
 * follow the record's declared order, whatever order the input used. Unknown keys are dropped, and
 * an absent or null optional field is left out. Missing required keys, unknown words, wrong
 * element types and duplicate keys make `parse` fail.
 */
#include "halmo_proto/share.hpp"

#include <gtest/gtest.h>

#include <string>

#include "halmo_test/json.hpp"

namespace {

using namespace halmo_proto::share;

// Outer white space is trimmed before checking, so the padded 254-byte case passes even though it
// is 258 bytes raw. The 254-byte limit is on the trimmed text. A '.' must follow an '@', and
// nothing else is required between them, as "a@." shows. A second '@' is tolerated.
TEST(ShareEmail, Check) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"an@halmo.vn", true},
      {"  an@halmo.vn\n", true},
      {"an@halmo", false},          // no '.' after the '@'
      {"an.b@halmo", false},        // the '.' is before it
      {"@halmo.vn", false},         // begins with the '@'
      {"an @halmo.vn", false},      // a space inside
      {"an@hal\u00a0mo.vn", false},  // any white space
      {"anhalmo.vn", false},
      {"a@b@c.d", true},
      {"a@.", true},
      {"", false},
      {"a@" + std::string(250, 'b') + ".c", true},   // 254 bytes
      {"a@" + std::string(251, 'b') + ".c", false},  // 255 bytes
      {"  a@" + std::string(250, 'b') + ".c  ", true},
  };
  // Only the first 20 bytes are printed, so the 250-byte cases don't flood the failure message.
  for (const auto& c : cases) EXPECT_EQ(email_ok(c.text), c.ok) << c.text.substr(0, 20);
}

// Matching is case-sensitive, so "Xem" is refused. "tu_choi" is not a status word at all.
TEST(ShareWords, ExactMatchOnly) {
  EXPECT_EQ(parse_level("xem"), ShareLevel::View);
  EXPECT_EQ(parse_level("dieu_khien"), ShareLevel::Control);
  EXPECT_EQ(parse_level("Xem"), std::nullopt);
  EXPECT_EQ(parse_status("cho"), ShareStatus::Waiting);
  EXPECT_EQ(parse_status("nhan"), ShareStatus::Accepted);
  EXPECT_EQ(parse_status("tu_choi"), std::nullopt);
}

// Inputs deliberately scramble key order, add an unknown "x", use null for an optional field, or
// omit optional fields. Each expected output shows the canonical form: declared order, with
// unknown and null keys gone.
TEST(ShareRecords, RoundTripInDeclaredOrder) {
  struct Case {
    // `round` yields nullopt when reading fails, so a refused input would show up as a mismatch
    // against the expected string.
    std::optional<std::string> (*round)(std::string_view);
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {&halmo_test::written_back<ShareList>,
       R"({"items":[{"created":1700000000,"status":"nhan","level":"dieu_khien","email":"b@c.d","user_id":3,"x":0}]})",
       R"({"items":[{"user_id":3,"email":"b@c.d","level":"dieu_khien","status":"nhan","created":1700000000}]})"},
      {&halmo_test::written_back<ShareInvites>, R"({"items":[{"device_id":9,"name":"Kho","owner":"An","level":"xem","created":5}]})",
       R"({"items":[{"device_id":9,"name":"Kho","owner":"An","level":"xem","created":5}]})"},
      {&halmo_test::written_back<ShareOut>, R"({"items":[{"waiting":["c@d.e"],"accepted":[],"device_id":1}]})",
       R"({"items":[{"device_id":1,"accepted":[],"waiting":["c@d.e"]}]})"},
      {&halmo_test::written_back<SharedFrom>, R"({"notify":false,"level":"xem","owner":"Bình"})",
       R"({"owner":"Bình","level":"xem","notify":false})"},
      {&halmo_test::written_back<ShareInviteReq>, R"({"level":"xem","email":"a@b.c"})", R"({"email":"a@b.c","level":"xem"})"},
      {&halmo_test::written_back<ShareLevelReq>, R"({"level":"dieu_khien"})", R"({"level":"dieu_khien"})"},
      {&halmo_test::written_back<ShareAnswer>, R"({"accept":false})", R"({"accept":false})"},
      {&halmo_test::written_back<ShareAnswer>, R"({"room_id":4,"accept":true,"place_id":2})",
       R"({"accept":true,"place_id":2,"room_id":4})"},
      {&halmo_test::written_back<ShareAnswer>, R"({"accept":true,"place_id":null})", R"({"accept":true})"},
      {&halmo_test::written_back<SharePlaceReq>, R"({"place_id":2})", R"({"place_id":2})"},
      {&halmo_test::written_back<ShareNotifyReq>, R"({"notify":true})", R"({"notify":true})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.round(c.in), c.out) << c.in;
}

// The cases, in order: an unknown status word; a missing "created"; a missing "items"; a number
// where "accepted" needs email strings; a missing "waiting"; an unknown level; a missing "notify";
// a missing "accept"; an unknown key standing in for "place_id"; a duplicate "email" key.
TEST(ShareRecords, RefuseMissingKeysAndUnknownWords) {
  EXPECT_FALSE(ShareList::parse(R"({"items":[{"user_id":3,"email":"b@c.d","level":"xem","status":"tu_choi","created":1}]})"));
  EXPECT_FALSE(ShareList::parse(R"({"items":[{"user_id":3,"email":"b@c.d","level":"xem","status":"cho"}]})"));
  EXPECT_FALSE(ShareList::parse("{}"));
  EXPECT_FALSE(ShareOut::parse(R"({"items":[{"device_id":1,"accepted":[1],"waiting":[]}]})"));
  EXPECT_FALSE(ShareOut::parse(R"({"items":[{"device_id":1,"accepted":[]}]})"));
  EXPECT_FALSE(SharedFrom::parse(R"({"owner":"An","level":"doc"})"));
  EXPECT_FALSE(SharedFrom::parse(R"({"owner":"An","level":"xem"})"));
  EXPECT_FALSE(ShareAnswer::parse(R"({"place_id":2})"));
  EXPECT_FALSE(SharePlaceReq::parse(R"({"room_id":2})"));
  EXPECT_FALSE(ShareInviteReq::parse(R"({"email":"a@b.c","level":"xem","email":"d@e.f"})"));
}

}  // namespace
