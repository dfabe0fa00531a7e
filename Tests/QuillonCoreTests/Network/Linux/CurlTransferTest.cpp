#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QuillonCore/Network/Linux/CurlTransfer.h"
#include "QuillonCore/Values/QuillonURLError.h"
#include "Support/MisbehavingServer.h"
#include "Support/NginxServer.h"
#include "Support/ProcessResources.h"
#include "Support/RecordingURLReceiver.h"
#include "Support/TLSConversation.h"
#include "Support/TemporaryDirectory.h"

namespace quillon {
namespace {

using ::testing::HasSubstr;
using testing::MisbehavingServer;
using testing::NginxServer;
using ::testing::Not;
using testing::ProcessResources;
using testing::RecordingURLReceiver;
using ::testing::StartsWith;
using testing::waitForResources;
using testing::writeFile;
using Connection = MisbehavingServer::Connection;

class CurlTransferTest : public ::testing::Test {
 protected:
  void load(const QuillonURLRequest& request) {
    CurlTransfer(configuration_, receiver_, stopSource_.get_token()).run(request);
  }
  void load(const QuillonURL& url) { load(QuillonURLRequest{.url = url}); }

  /// The error with which loading fails.
  QuillonURLError failureOf(const QuillonURLRequest& request) {
    try {
      load(request);
    } catch (const QuillonURLError& error) {
      return error;
    }
    ADD_FAILURE() << "the transfer did not fail";
    return {QuillonURLErrorCode::unknown, ""};
  }
  QuillonURLError failureOf(const QuillonURL& url) { return failureOf(QuillonURLRequest{.url = url}); }

  QuillonURLTransferConfiguration configuration_{.usesProxiesOfEnvironment = false};
  std::stop_source stopSource_;
  RecordingURLReceiver receiver_;
};

std::string redirectTo(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

constexpr const char* kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nfeed";

// What servers do

TEST_F(CurlTransferTest, AFileArrivesWithItsResponse) {
  const NginxServer server("add_header X-Quillon yes;");
  writeFile(server.documents() / "feed.plist", "a feed");

  load(server.url("/feed.plist"));

  ASSERT_TRUE(receiver_.response);
  EXPECT_EQ(receiver_.body, "a feed");
  EXPECT_EQ(receiver_.response->url, server.url("/feed.plist"));
  EXPECT_EQ(receiver_.response->httpStatusCode, 200);
  EXPECT_EQ(receiver_.response->expectedContentLength, 6);
  EXPECT_EQ(receiver_.response->valueForHeaderField("x-quillon"), "yes");
}

TEST_F(CurlTransferTest, AStatusIsNotJudged) {
  const NginxServer server;

  load(server.url("/missing"));

  EXPECT_EQ(receiver_.response->httpStatusCode, 404);
  EXPECT_THAT(receiver_.body, HasSubstr("404 Not Found"));
}

TEST_F(CurlTransferTest, ManyMegabytesArriveWhole) {
  const NginxServer server;
  std::string content(std::size_t{8} * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 + i / 4096);
  writeFile(server.documents() / "archive.zip", content);

  load(server.url("/archive.zip"));

  EXPECT_TRUE(receiver_.body == content);
}

TEST_F(CurlTransferTest, WhatArrivesTogetherIsHandedOnTogether) {
  std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  for (int i = 0; i < 100; ++i) answer += "4\r\nfeed\r\n";
  MisbehavingServer server([&](Connection& connection) {
    connection.readRequest();
    connection.send(answer + "0\r\n\r\n");
  });

  load(server.url());

  EXPECT_EQ(receiver_.body.size(), 400U);
  EXPECT_EQ(receiver_.pieces, 1);
}

TEST_F(CurlTransferTest, WhatArrivesIsHandedOnBeforeMoreComes) {
  std::promise<void> received;
  receiver_.onData = [&, isFirst = true]() mutable {
    if (std::exchange(isFirst, false)) received.set_value();
  };
  MisbehavingServer server([&](Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\nfeed");
    received.get_future().wait();
    connection.send("feed");
  });

  load(server.url());

  EXPECT_EQ(receiver_.body, "feedfeed");
}

TEST_F(CurlTransferTest, WhatArrivedBeforeAFailureIsHandedOn) {
  MisbehavingServer server([](Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\nfeed");
  });

  EXPECT_EQ(failureOf(server.url()).code(), QuillonURLErrorCode::networkConnectionLost);

  EXPECT_EQ(receiver_.body, "feed");
}

TEST_F(CurlTransferTest, ACompressedBodyIsExpandedAndItsLengthUnknown) {
  const NginxServer server("gzip on; gzip_types *; gzip_min_length 1; gzip_http_version 1.0;");
  const std::string content(100'000, 'a');
  writeFile(server.documents() / "feed.plist", content);

  load(server.url("/feed.plist"));

  EXPECT_EQ(receiver_.body, content);
  EXPECT_EQ(receiver_.response->valueForHeaderField("Content-Encoding"), "gzip");
  EXPECT_EQ(receiver_.response->expectedContentLength, -1);
}

TEST_F(CurlTransferTest, HTTPSIsBelievedWithACertificateOfAKnownAuthority) {
  const NginxServer server("add_header X-Protocol $server_protocol;", NginxServer::Protocol::https);
  writeFile(server.documents() / "feed", "secure");
  configuration_.certificateAuthorityFile = server.certificateAuthorityFile();

  load(server.url("/feed"));

  EXPECT_EQ(receiver_.body, "secure");
  EXPECT_EQ(receiver_.response->valueForHeaderField("X-Protocol"), "HTTP/1.1");
}

TEST_F(CurlTransferTest, HTTP2IsSpokenWhereTheServerDoes) {
  const NginxServer server("add_header X-Protocol $server_protocol;", NginxServer::Protocol::https2);
  const std::string content(1'000'000, 'b');
  writeFile(server.documents() / "feed", content);
  configuration_.certificateAuthorityFile = server.certificateAuthorityFile();

  load(server.url("/feed"));

  EXPECT_EQ(receiver_.body, content);
  EXPECT_EQ(receiver_.response->valueForHeaderField("X-Protocol"), "HTTP/2.0");
  EXPECT_EQ(receiver_.response->expectedContentLength, 1'000'000);
}

TEST_F(CurlTransferTest, ACertificateOfAnUnknownAuthorityIsRefused) {
  const NginxServer server("", NginxServer::Protocol::https);

  const QuillonURLError error = failureOf(server.url("/feed"));

  EXPECT_EQ(error.code(), QuillonURLErrorCode::serverCertificateUntrusted);
  EXPECT_THAT(error.description(), StartsWith("Cannot load " + server.origin() + ": SSL certificate problem"));
}

TEST_F(CurlTransferTest, ACertificateForAnotherNameIsRefused) {
  const NginxServer server("", NginxServer::Protocol::https);
  configuration_.certificateAuthorityFile = server.certificateAuthorityFile();

  const QuillonURLError error =
      failureOf(QuillonURL::parse("https://127.0.0.1:" + std::to_string(server.port()) + "/").value());

  EXPECT_EQ(error.code(), QuillonURLErrorCode::serverCertificateUntrusted);
}

TEST_F(CurlTransferTest, HTTPSToAServerThatSpeaksPlainHTTPFails) {
  const NginxServer server;

  const QuillonURLError error =
      failureOf(QuillonURL::parse("https://127.0.0.1:" + std::to_string(server.port()) + "/").value());

  EXPECT_EQ(error.code(), QuillonURLErrorCode::secureConnectionFailed);
}

TEST_F(CurlTransferTest, AThrottledServerIsNoStalledOne) {
  const NginxServer server("limit_rate 400k;");
  const std::string content(80'000, 't');
  writeFile(server.documents() / "slow", content);

  load(server.url("/slow"));

  EXPECT_EQ(receiver_.body, content);
}

// Redirects

TEST_F(CurlTransferTest, ARelativeRedirectIsFollowedWithoutItsBody) {
  const NginxServer server("absolute_redirect off; location /moved { return 302 /feed; }");
  writeFile(server.documents() / "feed", "the feed");

  load(server.url("/moved/here"));

  EXPECT_EQ(receiver_.body, "the feed");
  EXPECT_EQ(receiver_.responseCount, 1);
  EXPECT_EQ(receiver_.response->url, server.url("/feed"));
}

TEST_F(CurlTransferTest, TwentyRedirectsAreFollowed) {
  int count = 0;
  const MisbehavingServer server([&](Connection& connection) {
    (void)connection.readRequest();
    connection.send(++count <= 20 ? redirectTo("/" + std::to_string(count)) : kAnswer);
  });

  load(server.url());

  EXPECT_EQ(receiver_.body, "feed");
  EXPECT_EQ(receiver_.response->url, server.url("/20"));
}

TEST_F(CurlTransferTest, ALoopOfRedirectsEndsAfterTheTwentieth) {
  const MisbehavingServer server([](Connection& connection) {
    (void)connection.readRequest();
    connection.send(redirectTo("/"));
  });

  const QuillonURLError error = failureOf(server.url());

  EXPECT_EQ(error.code(), QuillonURLErrorCode::httpTooManyRedirects);
  EXPECT_EQ(server.connectionCount(), 21);
}

TEST_F(CurlTransferTest, ARedirectFromHTTPSToHTTPIsRefused) {
  const NginxServer plain;
  const NginxServer secure("location / { return 301 " + plain.origin() + "/feed?key=secret; }",
                           NginxServer::Protocol::https);
  configuration_.certificateAuthorityFile = secure.certificateAuthorityFile();

  const QuillonURLError error = failureOf(secure.url("/feed"));

  EXPECT_EQ(error.code(), QuillonURLErrorCode::secureConnectionFailed);
  EXPECT_EQ(error.description(),
            "Cannot load " + secure.origin() + ": it redirects to " + plain.origin() + ", which is not secure");
}

TEST_F(CurlTransferTest, ARedirectFromHTTPToHTTPSIsFollowedButNotBack) {
  std::string plainOrigin;
  const NginxServer secure("location /up { alias documents/feed; } location /down { return 302 $arg_to; }",
                           NginxServer::Protocol::https);
  writeFile(secure.documents() / "feed", "up");
  configuration_.certificateAuthorityFile = secure.certificateAuthorityFile();
  const MisbehavingServer plain([&](Connection& connection) {
    const std::string request = connection.readRequest();
    const bool goesBack = request.starts_with("GET /back");
    connection.send(redirectTo(secure.origin() + (goesBack ? "/down?to=" + plainOrigin : "/up")));
  });
  plainOrigin = plain.url().absoluteString();

  load(plain.url("/up"));
  const QuillonURLError error = failureOf(plain.url("/back"));

  EXPECT_EQ(receiver_.body, "up");
  EXPECT_EQ(error.code(), QuillonURLErrorCode::secureConnectionFailed);
}

TEST_F(CurlTransferTest, ARedirectToAFileOrAnotherSchemeIsRefused) {
  for (const std::string location : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x"}) {
    SCOPED_TRACE(location);
    const MisbehavingServer server([&](Connection& connection) {
      (void)connection.readRequest();
      connection.send(redirectTo(location));
    });

    EXPECT_EQ(failureOf(server.url()).code(), QuillonURLErrorCode::unsupportedURL);
  }
  EXPECT_FALSE(receiver_.response);
}

TEST_F(CurlTransferTest, ARedirectToNoURLIsRefused) {
  const MisbehavingServer server([](Connection& connection) {
    (void)connection.readRequest();
    connection.send(redirectTo("http://"));
  });

  EXPECT_EQ(failureOf(server.url()).code(), QuillonURLErrorCode::redirectToNonExistentLocation);
}

TEST_F(CurlTransferTest, ARedirectWithoutLocationIsAResponse) {
  const NginxServer server("location / { return 304; }");

  load(server.url("/"));

  EXPECT_EQ(receiver_.response->httpStatusCode, 304);
}

TEST_F(CurlTransferTest, TheBodyOfARedirectIsNotReadForever) {
  const MisbehavingServer server([](Connection& connection) {
    if (!connection.readRequest().starts_with("GET / ")) {
      connection.send(kAnswer);
      return;
    }
    connection.send("HTTP/1.1 302 Found\r\nLocation: /feed\r\nConnection: close\r\n\r\n");
    const std::string block(65536, 'x');
    while (connection.send(block)) {
    }
  });

  load(server.url());

  EXPECT_EQ(receiver_.body, "feed");
}

TEST_F(CurlTransferTest, CredentialsOfARequestStayWithTheirServer) {
  std::string secondRequest;
  const MisbehavingServer second([&](Connection& connection) {
    secondRequest = connection.readRequest();
    connection.send(kAnswer);
  });
  std::string firstRequest;
  const MisbehavingServer first([&](Connection& connection) {
    firstRequest = connection.readRequest();
    connection.send(redirectTo(second.url("/feed").absoluteString()));
  });

  load({.url = first.url(), .headerFields = {{"Authorization", "Bearer secret"}, {"X-Application", "Vesk"}}});

  EXPECT_THAT(firstRequest, HasSubstr("Authorization: Bearer secret\r\n"));
  EXPECT_THAT(secondRequest, Not(HasSubstr("secret")));
  EXPECT_THAT(secondRequest, HasSubstr("X-Application: Vesk\r\n"));
}

TEST_F(CurlTransferTest, ACookieOfARedirectReachesItsTarget) {
  std::string lastRequest;
  const MisbehavingServer server([&](Connection& connection) {
    lastRequest = connection.readRequest();
    connection.send(lastRequest.starts_with("GET / ")
                        ? "HTTP/1.1 302 Found\r\nLocation: /feed\r\nSet-Cookie: a=1\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n"
                        : kAnswer);
  });

  load(server.url());

  EXPECT_THAT(lastRequest, HasSubstr("Cookie: a=1\r\n"));
}

// Requests

TEST_F(CurlTransferTest, TheRequestCarriesItsFieldsAndTheUserAgent) {
  std::string request;
  const MisbehavingServer server([&](Connection& connection) {
    request = connection.readRequest();
    connection.send(kAnswer);
  });

  load({.url = server.url("/a%20b?c=d#e"), .headerFields = {{"X-Empty", ""}, {"Accept", "text/xml"}}});

  EXPECT_THAT(request, StartsWith("GET /a%20b?c=d HTTP/1.1\r\n"));
  EXPECT_THAT(request, HasSubstr("\r\nUser-Agent: Quillon\r\n"));
  EXPECT_THAT(request, HasSubstr("\r\nX-Empty:\r\n"));
  EXPECT_THAT(request, HasSubstr("\r\nAccept: text/xml\r\n"));
  EXPECT_THAT(request, HasSubstr("\r\nAccept-Encoding: "));
}

TEST_F(CurlTransferTest, AProxyOfTheEnvironmentIsAsked) {
  std::string request;
  const MisbehavingServer proxy([&](Connection& connection) {
    request = connection.readRequest();
    connection.send(kAnswer);
  });
  configuration_.usesProxiesOfEnvironment = true;
  setenv("http_proxy", proxy.url("").absoluteString().c_str(), 1);
  setenv("no_proxy", "", 1);

  load(QuillonURL::parse("http://updates.invalid/feed").value());
  unsetenv("http_proxy");
  unsetenv("no_proxy");

  EXPECT_THAT(request, StartsWith("GET http://updates.invalid/feed HTTP/1.1\r\n"));
  EXPECT_EQ(receiver_.body, "feed");
}

TEST_F(CurlTransferTest, AProxyThatRefusesATunnelIsNoResponse) {
  const MisbehavingServer proxy([](Connection& connection) {
    (void)connection.readRequest();
    connection.send("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  configuration_.usesProxiesOfEnvironment = true;
  setenv("https_proxy", ("http://someone:secret@127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  setenv("no_proxy", "", 1);

  const QuillonURLError error = failureOf(QuillonURL::parse("https://updates.invalid/feed").value());
  unsetenv("https_proxy");
  unsetenv("no_proxy");

  EXPECT_FALSE(receiver_.response);
  EXPECT_THAT(error.description(), StartsWith("Cannot load https://updates.invalid: "));
  EXPECT_THAT(error.description(), Not(HasSubstr("secret")));
}

TEST_F(CurlTransferTest, ATunnelOfAProxyLeadsToTheServer) {
  const testing::TLSCredentials credentials;
  configuration_.certificateAuthorityFile = credentials.certificateAuthorityFile();
  std::string tunnel;
  std::string request;
  const MisbehavingServer proxy([&](Connection& connection) {
    tunnel = connection.readRequest();
    connection.send("HTTP/1.1 200 Connection established\r\nX-Proxy: yes\r\n\r\n");
    testing::TLSConversation conversation(credentials, connection);
    request = conversation.readUntil("\r\n\r\n");
    conversation.send(kAnswer);
    conversation.close();
  });
  configuration_.usesProxiesOfEnvironment = true;
  setenv("https_proxy", proxy.url("").absoluteString().c_str(), 1);
  setenv("no_proxy", "", 1);

  load(QuillonURL::parse("https://localhost:1/feed").value());
  unsetenv("https_proxy");
  unsetenv("no_proxy");

  EXPECT_THAT(tunnel, StartsWith("CONNECT localhost:1 HTTP/1.1\r\n"));
  EXPECT_THAT(request, StartsWith("GET /feed HTTP/1.1\r\n"));
  EXPECT_EQ(receiver_.body, "feed");
  EXPECT_EQ(receiver_.responseCount, 1);
  EXPECT_FALSE(receiver_.response->valueForHeaderField("X-Proxy"));
}

TEST_F(CurlTransferTest, AHostThatTheEnvironmentExceptsIsAskedWithoutProxy) {
  const MisbehavingServer proxy([](Connection&) {});
  std::string request;
  const MisbehavingServer server([&](Connection& connection) {
    request = connection.readRequest();
    connection.send(kAnswer);
  });
  configuration_.usesProxiesOfEnvironment = true;
  setenv("http_proxy", proxy.url("").absoluteString().c_str(), 1);
  setenv("no_proxy", "updates.invalid,127.0.0.1", 1);

  load(server.url("/feed"));
  unsetenv("http_proxy");
  unsetenv("no_proxy");

  EXPECT_THAT(request, StartsWith("GET /feed HTTP/1.1\r\n"));
  EXPECT_EQ(receiver_.body, "feed");
  EXPECT_EQ(proxy.connectionCount(), 0);
}

// Together

TEST_F(CurlTransferTest, TransfersOnSeveralThreadsDoNotDisturbEachOther) {
  const NginxServer server;
  const std::string content(300'000, 'c');
  writeFile(server.documents() / "feed", content);
  std::vector<RecordingURLReceiver> receivers(6);
  std::vector<std::thread> threads;
  threads.reserve(receivers.size());

  for (RecordingURLReceiver& receiver : receivers) {
    threads.emplace_back(
        [&] { CurlTransfer(configuration_, receiver, stopSource_.get_token()).run({.url = server.url("/feed")}); });
  }
  for (std::thread& thread : threads) thread.join();

  for (const RecordingURLReceiver& receiver : receivers) EXPECT_EQ(receiver.body, content);
}

TEST_F(CurlTransferTest, NothingIsLeftOfATransfer) {
  const NginxServer secure("location /moved { return 302 /feed; }", NginxServer::Protocol::https2);
  writeFile(secure.documents() / "feed", "feed");
  configuration_.certificateAuthorityFile = secure.certificateAuthorityFile();
  load(secure.url("/feed"));  // what libraries open once for good
  const ProcessResources before = ProcessResources::current();

  for (int i = 0; i < 10; ++i) {
    load(secure.url("/moved"));
    load(secure.url("/missing"));
  }

  EXPECT_TRUE(waitForResources(before));
}

}  // namespace
}  // namespace quillon
