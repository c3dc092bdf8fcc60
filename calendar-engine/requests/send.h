// The send request: a calendar's items delivered to a mail account.

#pragma once

#include "calendar-engine/requests/request.h"

namespace calyvex::calendar_engine::requests {

inline constexpr RequestKey SEND_KEYS[] = {
    {"client_id", KeyType::String},
    {"client_secret", KeyType::String},
    {"command", KeyType::String},
    {"destination_folder", KeyType::String},
    {"email_service", KeyType::String},
    {"oauth_token", KeyType::String},
    {"password", KeyType::String},
    {"pause_file", KeyType::String},
    {"port", KeyType::String},
    {"preserve_structure", KeyType::Boolean},
    {"pst_file_path", KeyType::String},
    {"refresh_token", KeyType::String},
    {"remove_duplicates", KeyType::Boolean},
    {"resume_offset", KeyType::Integer32},
    {"send_without_attachments", KeyType::Boolean},
    {"server", KeyType::String},
    {"tenant_id", KeyType::String},
    {"use_oauth", KeyType::Boolean},
    {"use_ssl", KeyType::Boolean},
    {"username", KeyType::String},
};

// Delivers the items of the request's file to the mail account, with PROGRESS lines on stderr: a SendResult.
Reply run_send(const Request& request, const pipeline::RunContext& context);

}  // namespace calyvex::calendar_engine::requests
