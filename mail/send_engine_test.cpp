// The shell's send command against the real engine and a private Dovecot: both sides must agree on the request on
// standard input, the progress lines and the answer, which neither side's own tests can show.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>
#include <memory>
#include <mutex>

#include "calendar-engine/mail/dovecot_test_server.h"
#include "jobs/run_test_support.h"
#include "mail/send.h"

namespace calyvex::mail {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class SendWithEngine : public jobs::RunFixture, public ::testing::Test {
  protected:
    SendWithEngine() {
        surroundings.engine_path = [] { return engine::backend_path_in(CALYVEX_BIN_DIR); };
        // The engine inherits its trust store and its log folder from this process.
        saved_cert_file_ = getenv("SSL_CERT_FILE") != nullptr ? getenv("SSL_CERT_FILE") : "";
        ::setenv("SSL_CERT_FILE", server_.ca_file().c_str(), 1);
        ::setenv("APPDATA", folders.app_data().c_str(), 1);
    }
    ~SendWithEngine() override {
        ::unsetenv("APPDATA");
        if (saved_cert_file_.empty()) {
            ::unsetenv("SSL_CERT_FILE");
        } else {
            ::setenv("SSL_CERT_FILE", saved_cert_file_.c_str(), 1);
        }
    }

    calendar_engine::testing::DovecotTestServer server_{true};
    std::string saved_cert_file_;
};

TEST_F(SendWithEngine, delivers_a_calendar_and_logs_its_progress_without_the_password) {
    const fs::path calendar = calendar_engine::testing::corpus_file("ical4j/EstoniaHolidays.ics");
    // Shared with the listener, which stays registered after the test.
    struct Heard {
        std::mutex mutex;
        std::vector<json> progress;
    };
    const auto heard = std::make_shared<Heard>();
    app().listen("send-progress", [heard](const json& payload) {
        std::lock_guard lock(heard->mutex);
        heard->progress.push_back(payload);
    });
    AccountSettings account;
    account.email_service = "imap";
    account.username = calendar_engine::testing::DovecotTestServer::USER;
    account.password = server_.password();
    account.server = "localhost";
    account.port = std::to_string(server_.tls_port());
    account.use_ssl = true;
    SendArguments arguments{calendar.string(), account, false, false, false, nullptr};
    const auto result = pst_send(arguments, main_window(), surroundings);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["Success"], true) << result->dump();
    EXPECT_EQ((*result)["Sent"], 152);
    EXPECT_EQ(server_.messages().size(), 152U);

    // The events reach the listener through the main thread's queue: a task queued now runs after all of them.
    std::promise<void> delivered;
    app().run_on_main_thread([&delivered] { delivered.set_value(); });
    delivered.get_future().wait();
    std::lock_guard lock(heard->mutex);
    ASSERT_FALSE(heard->progress.empty());
    EXPECT_EQ(heard->progress.back()["current"], 152);
    EXPECT_EQ(heard->progress.back()["message"], "Sending");
    // The send log is in the private temporary folder and never holds the password.
    bool log_found = false;
    for (const auto& entry : fs::directory_iterator(folders.temp())) {
        if (entry.path().filename().string().starts_with("pst_send_log_")) {
            log_found = true;
            const std::string text = calendar_engine::testing::read_file(entry.path());
            EXPECT_NE(text.find("152"), std::string::npos) << text;
            EXPECT_EQ(text.find(server_.password()), std::string::npos);
        }
    }
    EXPECT_TRUE(log_found);
}

}  // namespace
}  // namespace calyvex::mail
