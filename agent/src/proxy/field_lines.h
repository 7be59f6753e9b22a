// The field lines of a header made plain before anything reads them, so that the agent
// and the peer behind it see the same fields: a lenient peer takes a bare line feed for a
// line end and may hide a Transfer-Encoding behind it, or read a folded line as two.
#pragma once

#include <string>
#include <string_view>

// A browser's request header, changed in place (its length stays): in its field lines a
// continuation line (obs-fold) and a NUL become blanks, so a folded field is one field to
// everyone. false: the request must be refused, for a bare line feed ending a line, a bare
// carriage return in a field line, a blank or tab between a field name and its colon, a
// field without a name, or a continuation line right after the request line. The request
// line itself is left to the host checks.
bool CleanRequestFields(std::string *header);

// A server's answer header as the client will read it: a bare line feed ends a line (a
// carriage return is put before it), a continuation line joins its field with a blank,
// blanks between a field name and its colon go, a NUL or a lone carriage return becomes a
// blank, and blank-led lines right after the status line are left out.
std::string CleanAnswerFields(std::string_view header);
