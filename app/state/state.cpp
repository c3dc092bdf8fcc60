// Placeholder translation unit so the library exists before its objects do.
namespace calyvex::state {}
