// Writes keys into a defaults suite from a separate process, for the cross-process tests.
//   defaults_writer <file> <prefix> <count> set     writes "<prefix>.<i>" = i for i in [0, count)
//   defaults_writer <file> <prefix> <count> append  appends "<prefix>.<i>" to the list under "shared.list"
// Exits 0 when every write reported success.

#include <cstdio>
#include <string>

#include "platform/base/Numbers.hpp"
#include "platform/defaults/DefaultsSuite.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: defaults_writer <file> <prefix> <count> set|append\n");
        return 2;
    }
    veradon::DefaultsSuite suite(argv[1]);
    const std::string prefix = argv[2];
    const auto count = veradon::numbers::parseInt64(argv[3]).value_or(0);
    const std::string mode = argv[4];
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string name = prefix + "." + veradon::numbers::decimal(i);
        bool ok = false;
        if (mode == "set") {
            ok = suite.set(name, i);
        } else {
            ok = suite.modify("shared.list", [&name](std::optional<veradon::Json> current) -> std::optional<veradon::Json> {
                veradon::Json list = current && current->is_array() ? *current : veradon::Json::array();
                list.push_back(name);
                return list;
            });
        }
        if (!ok) return 1;
    }
    return 0;
}
