// The command line: demo seeding, account subcommands and the password reset.
#include "support/server_process.h"

#include <gtest/gtest.h>

namespace {

// Runs the server program in separate processes and judges it by its exit code, the lines it
// prints and the logins it then accepts. ServerProcess keeps it serving, while runServerCommand
// runs one command to its end with the given standard input. A test that spans several starts
// keeps one DataFolder and lets the earlier process go out of scope before the folder is used
// again, because what must survive a restart lies in that folder.
constexpr const char *demoEmail = "demo@fiscadesk.example";

TEST(CommandLineTest, DemoSeedsOnceAndPrintsTheSameCredentialsAtEveryStart)
{
    DataFolder data;
    std::string password;
    {
        ServerProcess server(data, {"--demo"});
        ASSERT_EQ(server.banner().size(), 2u);
        EXPECT_EQ(server.banner()[0], std::string("Demo account: ") + demoEmail);
        // With position 0, rfind can match only at the very start, so this tests the prefix.
        ASSERT_EQ(server.banner()[1].rfind("Demo password: ", 0), 0u);
        password = server.banner()[1].substr(std::string("Demo password: ").size());
        EXPECT_GE(password.size(), 12u);

        auto client = server.client();
        const auto answer = body(
            client.Post("/api/v1/login", Json{{"email", demoEmail}, {"password", password}}.dump(),
                        "application/json"));
        EXPECT_EQ(answer["user"],
                  (Json{{"fullName", "Utilisateur Démo"},
                        {"email", demoEmail},
                        {"company",
                         {{"name", "Entreprise Démo"},
                          {"ifu", "3201234567890"},
                          {"environment", "test"}}}}));
        server.stop();
        // The password belongs on the banner alone and must not appear in the log.
        EXPECT_EQ(server.log().find(password), std::string::npos);
    }
    const auto file = data.path() / "demo-password";
    // Masking with perms::all leaves the nine permission bits, which must be exactly 0600: nothing
    // for the group or for others.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ServerProcess again(data, {"--demo"});
    EXPECT_EQ(again.banner(),
              (std::vector<std::string>{std::string("Demo account: ") + demoEmail,
                                        "Demo password: " + password}));
    auto client = again.client();
    EXPECT_NO_THROW(login(client, demoEmail, password));
}

TEST(CommandLineTest, DemoPasswordCanBeGivenAndResetLater)
{
    DataFolder data;
    {
        ServerProcess server(data, {"--demo", "--demo-password", "Given-Pass-1"});
        EXPECT_EQ(server.banner().at(1), "Demo password: Given-Pass-1");
    }
    // The second argument goes to standard input, from which the new password is read. The line
    // end is not part of it, as the next banner shows.
    const auto reset = runServerCommand(
        data.command("set-password", {"--email", demoEmail, "--insecure-fast-hashing-for-tests"}),
        "New-Pass-2\n");
    ASSERT_EQ(reset.exitCode, 0) << reset.err;

    ServerProcess server(data, {"--demo"});
    // This start is given no --demo-password, so the banner has to follow the reset and not repeat
    // Given-Pass-1.
    EXPECT_EQ(server.banner().at(1), "Demo password: New-Pass-2");
    auto client = server.client();
    EXPECT_NO_THROW(login(client, demoEmail, "New-Pass-2"));
    EXPECT_ANY_THROW(login(client, demoEmail, "Given-Pass-1"));
}

TEST(CommandLineTest, SubcommandsRefuseBadInput)
{
    DataFolder data;
    // This company makes the taken IFU a real clash, and it lets the password and URL cases name
    // an existing company, so that they reach the check they are meant for.
    data.addCompany("Société", "1234567890123");
    struct Case
    {
        const char *what;
        const char *subcommand; // none: serving
        std::vector<std::string> arguments;
        // An empty string is no input at all, while a lone line end is an empty line; both must be
        // refused as a password.
        std::string input;
    };
    const Case cases[] = {
        {"IFU of 12 digits", "add-company", {"--name", "X", "--ifu", "123456789012"}, ""},
        {"IFU taken", "add-company", {"--name", "X", "--ifu", "1234567890123"}, ""},
        {"unknown company",
         "add-user",
         {"--email", "a@b.c", "--full-name", "A", "--company", "9999999999999"},
         "password\n"},
        {"empty password",
         "add-user",
         {"--email", "a@b.c", "--full-name", "A", "--company", "1234567890123"},
         "\n"},
        {"password with surrounding spaces",
         "add-user",
         {"--email", "a@b.c", "--full-name", "A", "--company", "1234567890123"},
         " padded \n"},
        {"no password at all",
         "add-user",
         {"--email", "a@b.c", "--full-name", "A", "--company", "1234567890123"},
         ""},
        {"reset of an unknown user", "set-password", {"--email", "x@y.z"}, "password\n"},
        {"authority over plain http to another machine",
         "set-authority",
         {"--company", "1234567890123", "--url", "http://emcf.example"},
         "token\n"},
        {"authority over http to a look-alike of localhost",
         "set-authority",
         {"--company", "1234567890123", "--url", "http://localhost.example"},
         "token\n"},
        {"authority URL with user information",
         "set-authority",
         {"--company", "1234567890123", "--url", "http://localhost:80@emcf.example"},
         "token\n"},
        {"authority URL without host",
         "set-authority",
         {"--company", "1234567890123", "--url", "https://:443"},
         "token\n"},
        {"authority URL with a port out of range",
         "set-authority",
         {"--company", "1234567890123", "--url", "https://emcf.example:65536"},
         "token\n"},
        {"authority URL with a port that is not a number",
         "set-authority",
         {"--company", "1234567890123", "--url", "https://emcf.example:443x/sfe"},
         "token\n"},
        {"authority without token",
         "set-authority",
         {"--company", "1234567890123", "--url", "https://emcf.example"},
         "\n"},
        {"unknown option", "", {"--colour"}, ""},
        {"bad port", "", {"--port", "70000"}, ""},
        // Past the representable range, every session would expire as it opens.
        {"session lifetime past the range",
         "",
         {"--port", "0", "--token-ttl", "9223372036854775807"},
         ""},
        {"session lifetime past a long",
         "",
         {"--port", "0", "--token-ttl", "99999999999999999999"},
         ""},
        {"unknown sync mode", "", {"--port", "0", "--sync", "off"}, ""},
        {"unknown time zone", "", {"--port", "0", "--time-zone", "Africa/Atlantis"}, ""},
        {"time zone outside the zone database",
         "",
         {"--port", "0", "--time-zone", "../../../etc/passwd"},
         ""},
    };
    for (const auto &c : cases) {
        const auto result = runServerCommand(data.command(c.subcommand, c.arguments), c.input);
        EXPECT_NE(result.exitCode, 0) << c.what;
        EXPECT_FALSE(result.err.empty()) << c.what;
    }
}

TEST(CommandLineTest, HelpDescribesEveryCommand)
{
    // No data folder is passed: help has to work without one.
    const auto help = runServerCommand({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *word : {"--host", "--port", "--data", "--demo", "--demo-password", "--sync",
                             "add-company", "add-user", "set-password", "set-authority",
                             "authority-sim", "--authority-timeout-ms", "--time-zone"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

} // namespace
