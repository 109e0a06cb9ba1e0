#ifndef CVTESTSERVER_REPLYSTREAM_H
#define CVTESTSERVER_REPLYSTREAM_H

namespace CVTestServer {

class DataReplyWriter;

// An answer made while it is sent: the connection asks for more as its socket drains, so a
// million-row list is never held whole, and sends the ok reply after the last part.
class ReplyStream
{
public:
    virtual ~ReplyStream();

    // Adds the next records to out; true once the answer is complete.
    virtual bool produce(DataReplyWriter &out) = 0;
};

} // namespace CVTestServer

#endif
