#include "protocol/commandtable.h"

namespace CVTestServer {

void CommandTable::add(quint32 code, CommandHandler handler, int needs)
{
    Q_ASSERT(!m_commands.contains(code));
    m_commands.insert(code, Command { handler, needs });
}

const Command *CommandTable::find(quint32 code) const
{
    auto it = m_commands.constFind(code);
    return it != m_commands.constEnd() ? &it.value() : nullptr;
}

} // namespace CVTestServer
