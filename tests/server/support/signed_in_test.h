#pragma once

#include "support/server_process.h"

#include <gtest/gtest.h>

// Two companies on a running server, with company A's user logged in.
class SignedInTest : public ::testing::Test
{
protected:
    DataFolder data;
    TwoCompanies accounts{data};
    ServerProcess server{data};
    httplib::Client client = server.client();
    std::string token = login(client, TwoCompanies::emailA, TwoCompanies::password);
};
