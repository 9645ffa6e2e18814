// Test helper: takes a workload lease on the given database path, prints "held", waits for a line
// on standard input, gives the lease back, prints "released" and exits.
//   veradon-lease-holder DATABASE foreground|background|singleton
#include <cstdio>
#include <iostream>
#include <string>

#include "core/monitor/MonitorWorkloadLease.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string kind = argv[2];
    std::unique_ptr<veradon::MonitorWorkloadLease> lease;
    if (kind == "foreground") lease = veradon::MonitorWorkloadLease::foreground(argv[1]);
    else lease = veradon::MonitorWorkloadLease::tryBackground(argv[1], kind == "singleton");
    if (!lease) {
        std::cout << "busy" << std::endl;
        return 1;
    }
    std::cout << "held" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    lease.reset();
    std::cout << "released" << std::endl;
    return 0;
}
