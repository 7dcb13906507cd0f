// The server's checks of a client record: a record is either refused with French texts, or
// accepted with its trimmed fields, which the store saves and finds again by the client's name.
// Input: the request's body.
#include "core/client_validation.h"
#include "fuzz_support.h"
#include "server_request.h"
#include "server_store.h"
#include "store/clients.h"

#include <algorithm>

namespace {

bool sameFields(const ClientFields &a, const ClientFields &b)
{
    return a.name == b.name && a.ifu == b.ifu && a.contact == b.contact && a.address == b.address;
}

void checkStored(const ClientFields &fields)
{
    FuzzStore &store = FuzzStore::instance();
    Transaction transaction(store.connection());
    ClientRepository clients(store.connection());
    const Client saved = clients.add(store.companyId(), fields);
    require(sameFields(saved.fields, fields), "a client is saved as given");
    const auto found = clients.search(store.companyId(), fields.name);
    require(std::any_of(found.begin(), found.end(),
                        [&](const Client &client) {
                            return client.id == saved.id && sameFields(client.fields, fields);
                        }),
            "a client is found by its own name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto body = readBody(inputText(data, size)).object;
    if (!body)
        return 0;

    const auto checked = validateClient(*body);
    if (const auto *problems = std::get_if<std::vector<std::string>>(&checked)) {
        requireRefusalDetails(*problems);
        return 0;
    }
    const auto &fields = std::get<ClientFields>(checked);
    for (const std::string *field : {&fields.name, &fields.ifu, &fields.contact, &fields.address})
        require(trimmed(*field) == *field, "every field is trimmed");
    require(!fields.name.empty(), "a client has a name");
    require(fields.ifu.empty() || isIfu(fields.ifu), "an IFU is empty or 13 digits");
    checkStored(fields);
    return 0;
}
