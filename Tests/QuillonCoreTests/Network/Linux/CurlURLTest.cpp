#include <gtest/gtest.h>

#include "QuillonCore/Network/Linux/CurlURL.h"

namespace quillon {
namespace {

TEST(CurlURLTest, WhatIsNotASCIIIsEncoded) {
  EXPECT_EQ(wireURLText("http://example.com/\xC3\xA4?\xC3\xB6"), "http://example.com/%c3%a4?%c3%b6");
  EXPECT_EQ(wireURLText("http://example.com/a%20b"), "http://example.com/a%20b");
}

TEST(CurlURLTest, WhatIsNoURLHasNoText) {
  EXPECT_EQ(wireURLText("http://exa mple.com/"), std::nullopt);
  EXPECT_EQ(wireURLText("http://host:99999/"), std::nullopt);
}

TEST(CurlURLTest, AReferenceIsResolvedAgainstItsBase) {
  const char* const base = "https://example.com:8443/a/b?c";

  EXPECT_EQ(resolvedURLText(base, "d?e"), "https://example.com:8443/a/d?e");
  EXPECT_EQ(resolvedURLText(base, "/d"), "https://example.com:8443/d");
  EXPECT_EQ(resolvedURLText(base, "../../../d"), "https://example.com:8443/d");
  EXPECT_EQ(resolvedURLText(base, "?d"), "https://example.com:8443/a/b?d");
  EXPECT_EQ(resolvedURLText(base, "//other.com/d"), "https://other.com/d");
  EXPECT_EQ(resolvedURLText(base, "http://other.com"), "http://other.com/");
}

TEST(CurlURLTest, AnotherServerDoesNotGetTheCredentialsOfTheBase) {
  EXPECT_EQ(resolvedURLText("http://someone:secret@example.com/", "//other.com/d"), "http://other.com/d");
  EXPECT_EQ(resolvedURLText("http://someone:secret@example.com/", "http://other.com/d"), "http://other.com/d");
}

TEST(CurlURLTest, OtherSchemesAreResolvedToBeRefusedByName) {
  EXPECT_EQ(resolvedURLText("http://example.com/", "file:///etc/passwd"), "file:///etc/passwd");
}

}  // namespace
}  // namespace quillon
