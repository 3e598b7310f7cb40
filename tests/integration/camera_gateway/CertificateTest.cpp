#include "camera/gateway/Certificate.h"

#include "TlsClient.h"
#include "camera/base/ListeningSocket.h"
#include "camera/gateway/HttpServer.h"
#include "kit/Refusal.h"
#include "kit/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl.hpp>

#include <ctime>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace camera::gateway {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using testing::HasSubstr;
using testing::StartsWith;

struct FreeX509 {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

std::unique_ptr<X509, FreeX509> read(const std::string& pem)
{
    BIO* const bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    std::unique_ptr<X509, FreeX509> certificate(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return certificate;
}

TEST(CertificateTest, isForTheNamesOfTheDeviceAndForTenYears)
{
    const auto certificate = read(newCertificate({"127.0.0.1", "::1", "camera.example"}).certificate);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(1, X509_check_ip_asc(certificate.get(), "127.0.0.1", 0));
    EXPECT_EQ(1, X509_check_ip_asc(certificate.get(), "::1", 0));
    EXPECT_EQ(1, X509_check_host(certificate.get(), "camera.example", 0, 0, nullptr));
    EXPECT_NE(1, X509_check_host(certificate.get(), "other.example", 0, 0, nullptr));
    std::time_t yearsLater = std::time(nullptr) + 9L * 365 * 24 * 60 * 60;
    EXPECT_GT(X509_cmp_time(X509_get0_notAfter(certificate.get()), &yearsLater), 0);
    std::time_t hoursAgo = std::time(nullptr) - 12L * 60 * 60;
    EXPECT_LT(X509_cmp_time(X509_get0_notBefore(certificate.get()), &hoursAgo), 0);
}

TEST(CertificateTest, isMadeOnceAndOnlyItsUserCanReadIt)
{
    const kit::TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "tls.pem";
    const Certificate made = keptCertificate(file, {"127.0.0.1"});
    EXPECT_THAT(made.key, StartsWith("-----BEGIN PRIVATE KEY-----"));
    EXPECT_THAT(made.certificate, StartsWith("-----BEGIN CERTIFICATE-----"));
    const Certificate kept = keptCertificate(file, {"127.0.0.1"});
    EXPECT_EQ(made.key, kept.key);
    EXPECT_EQ(made.certificate, kept.certificate);
    struct stat status {};
    ASSERT_EQ(0, ::stat(file.c_str(), &status));
    EXPECT_EQ(0600U, status.st_mode & 0777U);
    EXPECT_NE(made.certificate, newCertificate({"127.0.0.1"}).certificate);
}

TEST(CertificateTest, saysWhichFileCannotBeUsed)
{
    const kit::TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "tls.pem";
    std::ofstream(file) << "nonsense";
    EXPECT_THAT(kit::refusalOf([&] { keptCertificate(file, {"a"}); }), HasSubstr(file.string()));
    EXPECT_THAT(kit::refusalOf([&] { keptCertificate(folder.path() / "none" / "tls.pem", {"a"}); }),
                HasSubstr("cannot write"));
}

TEST(CertificateTest, servesOverTls)
{
    const Certificate certificate = newCertificate({"127.0.0.1"});
    ssl::context server(ssl::context::tls_server);
    use(server, certificate);
    asio::io_context context;
    HttpServer http(context,
                    [](const onvif::HttpRequest& request, const HttpServer::Reply& reply) {
                        onvif::HttpAnswer answer;
                        answer.body = request.base;
                        reply(answer);
                    },
                    {});
    base::FileDescriptor listener = base::listeningSocket("127.0.0.1", 0);
    const std::uint16_t port = base::portOf(listener.get());
    http.listen(std::move(listener), &server);
    std::thread thread([&context] { context.run(); });

    const std::string request = "GET / HTTP/1.1\r\nHost: camera:1\r\nConnection: close\r\n\r\n";
    EXPECT_THAT(askOverTls(port, certificate.certificate, request), HasSubstr("https://camera:1"));

    context.stop();
    thread.join();
}

} // namespace
} // namespace camera::gateway
