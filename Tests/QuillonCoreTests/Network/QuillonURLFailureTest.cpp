#include <gtest/gtest.h>

#include "QuillonCore/Network/QuillonURLFailure.h"

namespace quillon {
namespace {

TEST(QuillonURLFailureTest, OfAURLOnlySchemeHostAndPortAreNamed) {
  const auto url = QuillonURL::parse("https://someone:secret@example.com:8443/token/secret?key=secret").value();

  const QuillonURLError error = urlFailure(QuillonURLErrorCode::timedOut, url, "nothing arrived");

  EXPECT_EQ(error.code(), QuillonURLErrorCode::timedOut);
  EXPECT_EQ(error.description(), "Cannot load https://example.com:8443: nothing arrived");
}

TEST(QuillonURLFailureTest, AFileIsNamedByItsPath) {
  EXPECT_EQ(urlFailure(QuillonURLErrorCode::unknown, QuillonURL::fileURL("/a b"), "broken").description(),
            "Cannot load /a b: broken");
}

TEST(QuillonURLFailureTest, OfAURLWithoutAHostOnlyTheSchemeIsNamed) {
  EXPECT_EQ(
      urlFailure(QuillonURLErrorCode::badURL, QuillonURL::parse("http://a:secret@b@c/").value(), "bad").description(),
      "Cannot load a location of the scheme \"http\": bad");
}

TEST(QuillonURLFailureTest, ControlCharactersDoNotReachTheDescription) {
  EXPECT_EQ(urlFailure(QuillonURLErrorCode::unknown, QuillonURL::fileURL("/a\nb"), "x\r\n\x1b[31my\x7f").description(),
            "Cannot load /a?b: x???[31my?");
}

TEST(QuillonURLFailureTest, ACancelledTransferHasACodeOfItsOwn) {
  EXPECT_EQ(cancelledTransfer(QuillonURL::fileURL("/a")).code(), QuillonURLErrorCode::cancelled);
}

}  // namespace
}  // namespace quillon
