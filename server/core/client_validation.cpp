#include "core/client_validation.h"

#include <algorithm>

std::string trimmed(const std::string &text)
{
    constexpr const char *whiteSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(whiteSpace);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

bool isIfu(const std::string &text)
{
    return text.size() == 13
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::variant<ClientFields, std::vector<std::string>> validateClient(const Json &body)
{
    std::vector<std::string> problems;
    const auto field = [&](const char *key, const char *label) {
        const auto found = body.find(key);
        if (found == body.end() || found->is_null())
            return std::string();
        if (!found->is_string()) {
            problems.push_back(std::string("Le champ « ") + label + " » doit être un texte.");
            return std::string();
        }
        return trimmed(found->get<std::string>());
    };
    ClientFields fields{field("name", "nom"), field("ifu", "IFU"), field("contact", "contact"),
                        field("address", "adresse")};
    if (fields.name.empty())
        problems.push_back("Le nom est requis.");
    if (!fields.ifu.empty() && !isIfu(fields.ifu))
        problems.push_back("IFU invalide : 13 chiffres attendus.");
    if (!problems.empty())
        return problems;
    return fields;
}
