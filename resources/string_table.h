// The program's texts by string id (French, UTF-8).
#pragma once

#include <string>

namespace lentiva::resources {

// The text of the entry with that id; "" for an id without an entry.
std::string LookUpString(int id);

}  // namespace lentiva::resources
