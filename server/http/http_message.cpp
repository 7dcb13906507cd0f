/*
 * Looks up request headers and parameters and fills in answers; an absent name reads as empty
 * text, so only hasParam tells it from an empty value.
 */
#include "http/http_message.h"

#include <strings.h>

bool HeaderNameLess::operator()(const std::string &left, const std::string &right) const
{
    // "Host" and "HOST" compare as 0, so neither sorts first and the multimap treats them as one
    // key.
    return ::strcasecmp(left.c_str(), right.c_str()) < 0;
}

std::string HttpRequest::header(const std::string &name) const
{
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

bool HttpRequest::hasParam(const std::string &name) const { return params.count(name) > 0; }

std::string HttpRequest::param(const std::string &name) const
{
    const auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

void HttpResponse::setHeader(const std::string &name, const std::string &value)
{
    // A multimap's emplace adds beside equal keys, so old values must go first.
    headers.erase(name);
    headers.emplace(name, value);
}

void HttpResponse::setContent(std::string content, std::string type)
{
    body = std::move(content);
    contentType = std::move(type);
}

void HttpResponse::setStream(BodyStream pieces, std::string type)
{
    // Any body already set stays but is not sent: the server checks the stream first.
    stream = std::move(pieces);
    contentType = std::move(type);
}
