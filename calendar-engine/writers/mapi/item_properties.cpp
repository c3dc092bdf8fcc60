#include "calendar-engine/writers/mapi/item_properties.h"

namespace calyvex::calendar_engine::writers::mapi {

std::string message_class_for(const std::string& component_type) {
    if (component_type == "VTODO") {
        return "IPM.Task";
    }
    if (component_type == "VJOURNAL") {
        return "IPM.Activity";
    }
    return "IPM.Appointment";
}

MessageProperties item_properties(const ItemToWrite& item, const WriteSettings& /*settings*/,
                                  NamedPropertyRegistry& /*registry*/) {
    MessageProperties out;
    out.message_class = message_class_for(item.item.component_type);
    return out;
}

}  // namespace calyvex::calendar_engine::writers::mapi
