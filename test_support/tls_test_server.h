/*
 * Answers HTTPS requests on loopback from a table of replies keyed by request path. The
 * constructor makes the certificate and TLS context, opens the listener and starts the accept
 * thread, which gives each connection a thread of its own. That thread does the handshake, reads
 * one request head, looks up the path, waits out the delay, replies and closes. The answer table
 * and the stop flag are shared between these threads and the test under one mutex.
 */
#pragma once
// A loopback HTTPS server for tests: a self-signed certificate for 127.0.0.1 made at start, and
// canned answers by request path. It listens on 127.0.0.1 only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace brevane::testing {

struct CannedAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "text/plain";
  // Time waited after the request is read and before any of the reply is written.
  std::chrono::milliseconds delay{0};
};

class TlsTestServer {
 public:
  // Writes the certificate to `cert_file` for clients to trust.
  explicit TlsTestServer(std::filesystem::path cert_file) : cert_file_(std::move(cert_file)) {
    // A client that gave up (a time-out test) must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Must come before the accept thread starts, as handlers use the context made here; clients
    // can also load the file once the constructor returns.
    make_certificate();
    const auto listener = listen_on_loopback();
    listen_fd_ = listener.fd;
    port_ = listener.port;
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~TlsTestServer() {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex so that a handler about to wait out its delay cannot miss the wake-up.
      stopping_ = true;
    }
    cv_.notify_all();
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    // The accept thread is handed the handler list, so it has to end before the list is walked.
    acceptor_.join();
    for (auto& t : handlers_) t.join();
  }

  // Replaces an earlier answer for the same path. The match is exact and includes a query string.
  void answer(const std::string& path, CannedAnswer a) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(a);
  }

  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Counts connections, including those whose TLS handshake fails, since the count rises before
  // it.
  int requests() const { return requests_.load(); }
  const std::filesystem::path& cert_file() const { return cert_file_; }

 private:
  struct CtxDeleter {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
  };

  void make_certificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // Valid from one hour before now to one hour after, which tolerates small clock differences.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    // Clients that connect to an IP address check it against this extension, so the common name
    // alone would not do.
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(cert, key, EVP_sha256());
    FILE* f = std::fopen(cert_file_.c_str(), "wb");
    PEM_write_X509(f, cert);
    std::fclose(f);
    ctx_.reset(SSL_CTX_new(TLS_server_method()));
    SSL_CTX_use_certificate(ctx_.get(), cert);
    SSL_CTX_use_PrivateKey(ctx_.get(), key);
    X509_free(cert);
    EVP_PKEY_free(key);
  }

  void accept_loop() {
    accept_connections(listen_fd_, mutex_, stopping_, handlers_,
                       [this](int fd) { return std::thread([this, fd] { serve(fd); }); });
  }

  void serve(int fd) {
    ++requests_;
    SSL* ssl = SSL_new(ctx_.get());
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      std::string head;
      char buf[1024];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      const auto sp1 = head.find(' ');
      const auto sp2 = head.find(' ', sp1 + 1);
      // For "GET /list HTTP/1.1" the spaces are at 3 and 9, so five characters from 4 give
      // "/list".
      const std::string path = sp1 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
      CannedAnswer a{404, "not here", "text/plain", {}};
      {
        std::unique_lock lock(mutex_);
        if (auto it = answers_.find(path); it != answers_.end()) a = it->second;
        // Waiting releases the mutex, so a slow answer does not hold up other connections;
        // stopping cuts the delay short.
        cv_.wait_for(lock, a.delay, [this] { return stopping_; });
      }
      const std::string reply = "HTTP/1.1 " + std::to_string(a.status) +
                                " X\r\nContent-Type: " + a.content_type +
                                "\r\nContent-Length: " + std::to_string(a.body.size()) +
                                "\r\nConnection: close\r\n\r\n" + a.body;
      SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(fd);
  }

  std::filesystem::path cert_file_;
  std::unique_ptr<SSL_CTX, CtxDeleter> ctx_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::map<std::string, CannedAnswer> answers_;
  std::thread acceptor_;
  std::vector<std::thread> handlers_;
};

}  // namespace brevane::testing
