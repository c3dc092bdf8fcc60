/*
 * Checks the wire format both ways: the exact request text, which lines count as responses, what
 * outcome a response yields, and how output lines are sorted.
 */
#include "engine/service_protocol.h"

#include <gtest/gtest.h>

namespace calyvex::engine {
namespace {

using nlohmann::json;

TEST(ServiceRequestLine, is_compact_with_its_members_in_order_and_the_priority_only_when_present) {
    EXPECT_EQ(serialize_service_request({"exit", "exit", json::object(), 255}).value(),
              R"({"id":"exit","command":"exit","params":{},"priority":255})");
    // Member order is fixed only at the top level; keys inside params come out sorted by nlohmann.
    EXPECT_EQ(serialize_service_request({"a", "b", json{{"z", 1}, {"a", {{"y", true}, {"b", nullptr}}}}, {}}).value(),
              R"({"id":"a","command":"b","params":{"a":{"b":null,"y":true},"z":1}})");
    // A two-byte UTF-8 character passes through unescaped while the quote, backslash and line feed
    // are escaped; a priority of 0 is still written.
    EXPECT_EQ(serialize_service_request({"\xC3\xA9\"\\\n", "ping", json::object(), 0}).value(),
              "{\"id\":\"\xC3\xA9\\\"\\\\\\n\",\"command\":\"ping\",\"params\":{},\"priority\":0}");
}

TEST(ServiceRequestLine, a_text_that_is_not_utf8_fails_with_the_writers_description) {
    // The invalid byte sits in params, so the failure comes from its dump rather than from id or
    // command.
    auto line = serialize_service_request({"x", "cmd", json{{"k", "\xFF"}}, 1});
    ASSERT_FALSE(line.has_value());
    // Only that some description arrives is checked, not its wording.
    EXPECT_FALSE(line.error().empty());
}

TEST(ServiceResponseLine, reads_objects_and_four_element_arrays_and_refuses_everything_else) {
    struct Case {
        std::string line;
        bool is_response;
    };
    // Accepted: any member order, surrounding whitespace with a carriage return, extra members,
    // and an error text alongside success. Refused: a missing data member, repeated top-level
    // names, two values on one line, wrong member types, arrays not of length four, a
    // non-container, a byte order mark and an empty line.
    const Case cases[] = {
        {R"({"id":"a","success":true,"data":{"x":1},"error":null})", true},
        {" \t{\"data\":null,\"success\":false,\"id\":\"a\"}\t \r", true},
        {R"({"id":"a","success":true,"data":1,"extra":[1,2]})", true},
        {R"({"id":"a","success":true,"data":1,"error":"ignored"})", true},
        {R"(["a",true,{"k":1},null])", true},
        {R"(["a",false,null,"boom"])", true},
        {R"({"id":"a","success":true})", false},
        {R"({"id":"a","id":"b","success":true,"data":1})", false},
        {R"({"id":"a","success":true,"data":1,"error":null,"error":null})", false},
        {R"({"id":"a","success":true,"data":1}{"id":"b","success":true,"data":1})", false},
        {R"({"id":1,"success":true,"data":1})", false},
        {R"({"id":"a","success":"yes","data":1})", false},
        {R"({"id":"a","success":true,"data":1,"error":5})", false},
        {R"(["a",true,null])", false},
        {R"(["a",true,null,null,null])", false},
        {R"("text")", false},
        {"\xEF\xBB\xBF{\"id\":\"a\",\"success\":true,\"data\":1}", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_service_response(c.line).has_value(), c.is_response) << c.line;
    }
}

TEST(ServiceResponseLine, a_repeated_member_inside_data_does_not_refuse_the_response) {
    // Only top-level names are watched, so a repeated key inside data is accepted.
    EXPECT_TRUE(parse_service_response(R"({"id":"a","success":true,"data":{"k":1,"k":2}})").has_value());
}

TEST(ServiceResponseLine, delivers_the_data_or_the_error_text_or_unknown_error) {
    // On success the error text is ignored and the data is delivered.
    EXPECT_EQ(outcome_of_response(parse_service_response(R"({"id":"a","success":true,"data":[1],"error":"x"})").value())
                  .value(),
              json::array({1}));
    // An absent error and a null error both fall back to Unknown error.
    for (const char* line :
         {R"({"id":"a","success":false,"data":null})", R"({"id":"a","success":false,"data":null,"error":null})"}) {
        auto outcome = outcome_of_response(parse_service_response(line).value());
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), "Unknown error");
    }
    auto failed = outcome_of_response(parse_service_response(R"(["a",false,null,"boom"])").value());
    EXPECT_EQ(failed.error(), "boom");
}

TEST(ServiceOutputLine, is_sorted_response_first_then_heartbeat_then_progress) {
    struct Case {
        std::string line;
        ServiceLineKind kind;
    };
    // The first line is a response despite its data; the second lacks data and so falls to the
    // substring test; a space, lower case, or text before PROGRESS: each make a line Other.
    const Case cases[] = {
        {R"({"id":"p","success":true,"data":{"Status":"OK"},"error":null})", ServiceLineKind::Response},
        {R"({"id":"p","success":true,"Status":"OK"})", ServiceLineKind::Heartbeat},
        {R"(log "Status":"OK" here)", ServiceLineKind::Heartbeat},
        {R"({"Status": "OK"})", ServiceLineKind::Other},
        {R"({"status":"OK"})", ServiceLineKind::Other},
        {"PROGRESS:3:10:Working", ServiceLineKind::Progress},
        {" PROGRESS:3:10:Working", ServiceLineKind::Other},
        {"anything else", ServiceLineKind::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_service_line(c.line), c.kind) << c.line;
    }
}

}  // namespace
}  // namespace calyvex::engine
