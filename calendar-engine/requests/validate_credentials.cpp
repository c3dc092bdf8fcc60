/*
 * Answers the validate-credentials request. mail_target decides from the request between a local
 * mail profile and an IMAP account. The profile branch only reports the profile's path. The IMAP
 * branch signs in and only then examines the destination folder. Every failure exits with code 1,
 * its text passed through clean_text.
 */
#include "calendar-engine/requests/validate_credentials.h"

#include "calendar-engine/mail/mail_profile.h"
#include "calendar-engine/requests/mail_account.h"
#include "calendar-engine/text.h"
#include "platform/folders.h"

namespace calyvex::calendar_engine::requests {
namespace {

Reply local_profile() {
    const auto profile = mail::find_mail_profile(platform::home_folder());
    if (!profile) {
        return failed("No Thunderbird profile found", 1);
    }
    Record answer;
    answer["Success"] = true;
    answer["ProfilePath"] = clean_text(profile->string());
    return {answer, 0, ""};
}

}  // namespace

Reply run_validate_credentials(const Request& request, const pipeline::RunContext&) {
    auto target = mail_target(request);
    if (!target) {
        return target.error();
    }
    if (target->local_profile) {
        return local_profile();
    }
    mail::ImapSession session(target->account);
    if (auto signed_in = session.sign_in(); !signed_in) {
        return failed(clean_text(signed_in.error().message), 1);
    }
    const std::string folder = destination_folder(request);
    if (auto examined = session.examine(folder); !examined) {
        // A refused EXAMINE is reported as a missing folder, named in the message; any other kind
        // keeps the session's own message.
        const bool refused = examined.error().kind == mail::ImapFailureKind::refused;
        return failed(clean_text(refused ? "Destination folder not found: " + folder : examined.error().message), 1);
    }
    Record answer;
    answer["Success"] = true;
    answer["Message"] = "Credentials are valid";
    return {answer, 0, ""};
}

}  // namespace calyvex::calendar_engine::requests
