#include <gtest/gtest.h>

#include <cerrno>

#include "QuillonCore/Network/Linux/CurlFailure.h"

namespace quillon {
namespace {

const QuillonURL kURL = QuillonURL::parse("https://someone:secret@example.com/?key=secret").value();

TEST(CurlFailureTest, EveryResultHasItsCode) {
  const struct {
    CURLcode result;
    QuillonURLErrorCode code;
  } table[] = {
      {CURLE_URL_MALFORMAT, QuillonURLErrorCode::badURL},
      {CURLE_COULDNT_RESOLVE_HOST, QuillonURLErrorCode::cannotFindHost},
      {CURLE_COULDNT_RESOLVE_PROXY, QuillonURLErrorCode::cannotFindHost},
      {CURLE_COULDNT_CONNECT, QuillonURLErrorCode::cannotConnectToHost},
      {CURLE_PROXY, QuillonURLErrorCode::cannotConnectToHost},
      {CURLE_OPERATION_TIMEDOUT, QuillonURLErrorCode::timedOut},
      {CURLE_GOT_NOTHING, QuillonURLErrorCode::networkConnectionLost},
      {CURLE_HTTP2, QuillonURLErrorCode::networkConnectionLost},
      {CURLE_HTTP2_STREAM, QuillonURLErrorCode::networkConnectionLost},
      {CURLE_PARTIAL_FILE, QuillonURLErrorCode::networkConnectionLost},
      {CURLE_RECV_ERROR, QuillonURLErrorCode::networkConnectionLost},
      {CURLE_SEND_ERROR, QuillonURLErrorCode::networkConnectionLost},
      {CURLE_UNSUPPORTED_PROTOCOL, QuillonURLErrorCode::badServerResponse},
      {CURLE_WEIRD_SERVER_REPLY, QuillonURLErrorCode::badServerResponse},
      {CURLE_BAD_CONTENT_ENCODING, QuillonURLErrorCode::cannotDecodeContentData},
      {CURLE_WRITE_ERROR, QuillonURLErrorCode::cannotDecodeContentData},
      {CURLE_PEER_FAILED_VERIFICATION, QuillonURLErrorCode::serverCertificateUntrusted},
      {CURLE_SSL_CONNECT_ERROR, QuillonURLErrorCode::secureConnectionFailed},
      {CURLE_SSL_CACERT_BADFILE, QuillonURLErrorCode::secureConnectionFailed},
      {CURLE_FAILED_INIT, QuillonURLErrorCode::unknown},
  };
  for (const auto& row : table) EXPECT_EQ(urlErrorCode(row.result, ECONNREFUSED), row.code) << row.result;
}

TEST(CurlFailureTest, WithoutANetworkThisMachineIsNotConnected) {
  EXPECT_EQ(urlErrorCode(CURLE_COULDNT_CONNECT, ENETUNREACH), QuillonURLErrorCode::notConnectedToInternet);
  EXPECT_EQ(urlErrorCode(CURLE_COULDNT_CONNECT, ENETDOWN), QuillonURLErrorCode::notConnectedToInternet);
}

TEST(CurlFailureTest, ADetailThatCanHoldAURLIsNotPassedOn) {
  EXPECT_EQ(curlFailure(CURLE_COULDNT_RESOLVE_PROXY, 0, kURL, "Unsupported syntax in http://a:secret@b").description(),
            "Cannot load https://example.com: Couldn't resolve proxy name");
}

TEST(CurlFailureTest, AHarmlessDetailIsPassedOn) {
  EXPECT_EQ(curlFailure(CURLE_PARTIAL_FILE, 0, kURL, "91 bytes missing").description(),
            "Cannot load https://example.com: 91 bytes missing");
  EXPECT_EQ(curlFailure(CURLE_GOT_NOTHING, 0, kURL, "").description(),
            "Cannot load https://example.com: Server returned nothing (no headers, no data)");
}

}  // namespace
}  // namespace quillon
