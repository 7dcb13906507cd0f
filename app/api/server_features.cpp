/*
 * Turns the feature names of a server-info map into flags, ignoring unknown names and entries that
 * are not texts.
 */
#include "api/server_features.h"

ServerFeatures ServerFeatures::of(const Json &serverInfo)
{
    ServerFeatures features;
    const Json &names = jsonMember(serverInfo, "features");
    if (!names.is_array())
        return features;
    for (const Json &name : names) {
        if (!name.is_string())
            continue;
        const std::string &text = name.get_ref<const std::string &>();
        // `|=` keeps a flag set once its name is met; plain assignment would let the next name
        // clear it.
        features.search |= text == "invoice-search";
        features.period |= text == "invoice-period";
        features.summary |= text == "period-summary";
        features.exportCsv |= text == "invoice-export-csv";
    }
    return features;
}
