// Text operations on HTTP message headers: one header is one text, walked line by
// line. Lines keep their carriage return and line feed, so values split off a line
// end with the line end too; consumers read a number from a value's beginning or
// compare a prefix. Nothing here keeps state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ClientRequest;

// ASCII-only case folding, as every header comparison of the agent uses.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// A field name read off a line is the known name whole (ignoring case): "Content-Lengthx"
// or "Content-Length " is another field, which a server that follows the standard would
// not read as the body's length either.
bool IsFieldName(std::string_view name, std::string_view fieldName);
bool ContainsText(std::string_view text, std::string_view part);

// The text without blanks, tabs, carriage returns and line feeds at either end.
inline std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    std::size_t start = text.find_first_not_of(kBlanks);
    if (start == text.npos) return {};
    return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

// Splits at any of the delimiter characters; empty pieces are skipped.
std::vector<std::string_view> SplitPieces(std::string_view text, std::string_view delimiters);

// The decimal number at the text's beginning: optional blanks and sign, then digits;
// 0 when there are none. Saturates instead of overflowing.
int64_t ReadDecimal(std::string_view text);

// Length of the first line including its "\r\n" (at least 2); -1 without a "\r\n" pair
// (line unchanged). A lone line feed does not end a line.
int ReadLine(std::string_view text, std::string_view *line);

// Splits line at the first separator: name before it, value after it with one blank
// skipped. 0, or -1 when the separator does not occur (name and value untouched).
int parse_attr(std::string_view line, std::string_view *name, std::string_view *value, char separator);

// Rewrites a proxy request line into origin form and takes host and port out of it.
// 1; -1 when the line has no target. host is written only when the URL names one;
// port is "80" when none is named; originTarget (when given) receives the origin-form target.
int Parse_Request_URI(std::string_view requestLine, std::string *outLine, std::string *host, std::string *port,
                      std::string *originTarget);

// Early host and port of the request loop: the request URL (without "http://") goes to
// the request URL field, host and port to the connect fields. 0; -1 when no host.
int Get_Request_Host(ClientRequest *request, std::string_view requestLine);

// destination = header without its final line end. 1; -1 for an empty header.
int SetNewHeader(std::string *destination, std::string_view header);
// Appends line to destination. 1.
int AddNewHeaderLine(std::string *destination, std::string_view line);

// 0 when the answer has no body (100, 101, 204, 304), 1 when it has, -1 without a code.
int StatusCode(std::string_view statusLine);
// 1 when text contains "HTTP/1.1" or "http/1.1" (those two spellings only), else 0.
int Is_Http11(std::string_view text);
// 1 when every character is a decimal digit (the empty text included), else 0.
int Is_Number(std::string_view text);
// 1 with the value when line is the field fieldName (the whole name, ignoring case); -1
// otherwise. The value is the rest of the line without the one blank after the colon
// and without its line end: a value that holds a colon itself (Digest credentials that
// name "host:port", a User-Agent with "rv:11.0") is handed on whole.
int NameValue(std::string_view line, std::string_view fieldName, std::string *value);
// NameValue over every line of the header, the first included: 1 with the first
// value found; 0 when none matches or the header is empty.
int Parsing_Attr(std::string_view header, std::string_view fieldName, std::string *value);

// -1 when the text holds both "<HTML>" and "</HTML>", else 0.
int Is_Html_Page(std::string_view text);
// An interim answer (a 1xx status other than 101) that the real answer follows.
bool IsInterimAnswer(std::string_view text);

// True once the bytes read so far end a header: the last byte is a line feed, more
// than two bytes were read and one of the two bytes before it is a line feed.
bool HeaderComplete(std::string_view soFar);
// Removes the carriage returns and line feeds at the beginning of a read header.
void TrimLeadingLineEnds(std::string *header);

// Some clients leave bytes of an earlier body in front of a POST: a header that begins
// with no method but holds "POST " loses what stands before it.
void CutBeforePost(std::string *header);

// The method of a request line is HEAD (its answer never has a body).
bool IsHeadRequest(std::string_view requestLine);
// The method of a request line is idempotent (GET, HEAD, PUT, DELETE, OPTIONS, TRACE):
// sending it once more has the effect of sending it once.
bool IsIdempotentRequest(std::string_view requestLine);
