#include "outputs/InterfacesCycle.h"

#include "core/ValueDocuments.h"

InterfacesCycle::InterfacesCycle(TValueDocuments& documents, std::shared_ptr<HidBackend> hidBackend)
    : m_limiter(documents.FIniMom, documents.FIniDosis), m_hid(documents.FIniDosis, std::move(hidBackend))
{
}

void InterfacesCycle::tick()
{
    m_hid.relaisTimer();
    m_limiter.tick();
    m_hid.automatik(m_limiter.reduktion(), m_limiter.diffUnbegrenzt());
}
