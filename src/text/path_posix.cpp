#include "text/path.hpp"

namespace piclink {

// '/' alone separates.
path_rule system_path_rule() { return path_rule::native; }

}  // namespace piclink
