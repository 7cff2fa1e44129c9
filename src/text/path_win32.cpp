#include "text/path.hpp"

namespace piclink {

// '/', '\\' and a drive's colon separate.
path_rule system_path_rule() { return path_rule::windows_drive; }

}  // namespace piclink
