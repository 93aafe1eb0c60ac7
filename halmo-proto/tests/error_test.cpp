/*
 * Checks the display text of each ProtoError kind; a bad_body error appends its detail after a
 * fixed prefix and a colon.
 */
#include "halmo_proto/error.hpp"

#include <gtest/gtest.h>

namespace {

using halmo_proto::error::display;
using halmo_proto::error::ProtoError;

TEST(ProtoError, DisplayTexts) {
  EXPECT_EQ(display(ProtoError::bad_id()), "mã không hợp lệ");
  EXPECT_EQ(display(ProtoError::bad_topic()), "topic không hợp lệ");
  EXPECT_EQ(display(ProtoError::bad_body("trường `ok` phải là bool")),
            "nội dung tin không hợp lệ: trường `ok` phải là bool");
}

}  // namespace
