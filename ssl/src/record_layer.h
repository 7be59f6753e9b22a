// Records, alerts, ChangeCipherSpec and the grouping of handshake messages into records.
// Every step is resumable: a would-block result keeps the step's position in the connection.
#pragma once

#include "connection.h"
#include "errors.h"

namespace kssl {

// Whether the built-in transport already holds a whole record, so that reading it cannot
// block; false for a caller's transport, which cannot be asked.
bool whole_record_waiting(const SslConnection &c);
int exact_read(SslConnection &c, uint8_t *buffer, size_t count, size_t &done);
int exact_write(SslConnection &c, const uint8_t *bytes, size_t count, size_t &done);

// Reads one record into c.reader.record (unprotected when read protection is on). An empty record
// past kMaxEmptyRecordsInARow in a row fails with 39033.
int read_record(SslConnection &c);

// Protects (when write protection is on) and sends one record, behind any record held back.
// While an earlier record is still going out, the call only continues that one and ignores
// its arguments. With hold, the record is only built and kept to go out with the next one.
int write_record(SslConnection &c, uint8_t type, ByteView fragment, bool hold = false);

// Sends c.pending (an alert or ChangeCipherSpec), resumably.
int write_pending(SslConnection &c);
void make_alert(SslConnection &c, uint8_t level, uint8_t description);
// Records a received alert (a two-byte fragment, else 39030) as the last alert.
int take_alert(SslConnection &c, const Record &record);
void make_change_cipher_spec(SslConnection &c);

// Reads up to count handshake messages into c.received: at least one, and no more than the
// records read so far hold whole. The fragments of handshake records form one stream, so a message
// may begin anywhere in a record and end in a later one; what follows the messages taken stays for
// the next call. A ChangeCipherSpec is taken on the way only when the handshake expects one here
// and no part of a message is waiting; elsewhere it is an unexpected message. A client drops
// HelloRequests on the way, up to kMaxHelloRequestsInARow in a row.
int read_messages(SslConnection &c, size_t count, bool changeCipherSpecExpected);

// After the handshake, a client's reading of a handshake record from the server: the
// HelloRequests in it are read past (a part of one waits for the rest), anything else is an
// unexpected message.
int read_past_hello_requests(SslConnection &c, ByteView fragment);

// Sends the messages of c.flight from c.flightNext on, as few records as they fit in. With
// hold, the last record is kept to go out with the next one (ChangeCipherSpec follows).
int send_flight(SslConnection &c, bool hold = false);

}  // namespace kssl
