#pragma once

#include <map>
#include <string>

// Header names compare without regard to case.
struct HeaderNameLess
{
    bool operator()(const std::string &left, const std::string &right) const;
};
using HttpHeaders = std::multimap<std::string, std::string, HeaderNameLess>;

// One request as the handlers see it: the method as sent, the path as sent (still
// percent-encoded: the router decodes each segment), the decoded query parameters, the headers
// and the whole body (at most HttpServer::maxBodyBytes).
struct HttpRequest
{
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;
    HttpHeaders headers;
    std::string body;

    // The first value of the header, or an empty text.
    std::string header(const std::string &name) const;
    bool hasParam(const std::string &name) const;
    // The first value of the query parameter, or an empty text.
    std::string param(const std::string &name) const;
};

// The answer a handler fills in.
struct HttpResponse
{
    int status = 200;
    HttpHeaders headers;
    std::string body;
    std::string contentType;

    // Replaces every value of the header.
    void setHeader(const std::string &name, const std::string &value);
    void setContent(std::string content, std::string type);
};
