// The tests' and benchmarks' shared PostgreSQL cluster, for the ctest fixture that runs the
// server's tests against PostgreSQL and for scripts/bench.sh: "start FOLDER [durable]" makes
// and starts it (after removing one that an interrupted run left there; durable: synced to the
// disk as a real database is), "database FOLDER" makes a new empty database in it and prints
// its address, "stop FOLDER" stops it and removes its folder.

#include "private_postgres.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    const std::string action = argc >= 3 ? argv[1] : "";
    const bool durable = argc == 4 && std::string(argv[3]) == "durable";
    if (!((action == "start" && (argc == 3 || durable))
          || ((action == "stop" || action == "database") && argc == 3))) {
        std::fprintf(stderr,
                     "usage: private_postgres_cluster start FOLDER [durable]|database "
                     "FOLDER|stop FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    try {
        if (action == "database") {
            std::printf("%s\n", createPostgresDatabase(folder).c_str());
            return 0;
        }
        removeCluster(folder);
        if (action == "start")
            PrivatePostgres(folder,
                            durable ? PrivatePostgres::Durability::durable
                                    : PrivatePostgres::Durability::fast)
                .keep();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
