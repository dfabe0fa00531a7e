#include <gtest/gtest.h>

#include <string>

#include "QuillonCore/Network/QuillonURLOrigin.h"

namespace quillon {
namespace {

/// Text of the origin of the URL `text`, or "none".
std::string originOf(const std::string& text) {
  const auto origin = QuillonURLOrigin::of(QuillonURL::parse(text).value());
  return origin ? origin->text() : "none";
}

TEST(QuillonURLOriginTest, AnOriginIsSchemeHostAndPort) {
  const auto origin = QuillonURLOrigin::of(QuillonURL::parse("https://someone:secret@Example.COM:8443/a?b#c").value());

  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->scheme, "https");
  EXPECT_EQ(origin->host, "example.com");
  EXPECT_EQ(origin->port, 8443);
  EXPECT_EQ(origin->text(), "https://example.com:8443");
}

TEST(QuillonURLOriginTest, TheSchemesOwnPortIsNotWritten) {
  EXPECT_EQ(originOf("HTTP://example.com:80"), "http://example.com");
  EXPECT_EQ(originOf("https://example.com:/x"), "https://example.com");
  EXPECT_EQ(originOf("https://example.com:80"), "https://example.com:80");
}

TEST(QuillonURLOriginTest, AnAddressIsAHost) {
  EXPECT_EQ(originOf("http://127.0.0.1:8080?x"), "http://127.0.0.1:8080");
  EXPECT_EQ(originOf("http://user@[::1]:8080/"), "http://[::1]:8080");
}

TEST(QuillonURLOriginTest, WhatReadersCouldUnderstandDifferentlyIsNone) {
  for (const char* text : {"http://a@b@c/", "http://a:b:c/", "http://host:99999/", "http://host:0/", "http://host:8x/",
                           "http://user@/", "http://:80/", "http://[::1/", "http://a%2fb/", "http://a;b/"}) {
    EXPECT_EQ(originOf(text), "none") << text;
  }
}

TEST(QuillonURLOriginTest, OtherSchemesHaveNone) {
  EXPECT_EQ(originOf("ftp://example.com/"), "none");
  EXPECT_EQ(originOf("file:///tmp/x"), "none");
}

}  // namespace
}  // namespace quillon
