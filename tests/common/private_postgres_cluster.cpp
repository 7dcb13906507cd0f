// The tests' shared PostgreSQL cluster, for the ctest fixture that runs the server's tests
// against PostgreSQL: "start FOLDER" makes and starts it (after removing one that an
// interrupted run left there), "stop FOLDER" stops it and removes its folder.

#include "private_postgres.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    const std::string action = argc == 3 ? argv[1] : "";
    if (action != "start" && action != "stop") {
        std::fprintf(stderr, "usage: private_postgres_cluster start|stop FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    try {
        removeCluster(folder);
        if (action == "start")
            PrivatePostgres(folder, PrivatePostgres::Durability::fast).keep();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
