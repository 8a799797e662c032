#include "outputs/InterfacesCycle.h"

#include "core/ValueDocuments.h"

InterfacesCycle::InterfacesCycle(ValueDocuments& documents, std::shared_ptr<HidBackend> hidBackend)
    : m_limiter(documents.FIniMom, documents.FIniDosis), m_hid(documents.FIniDosis, std::move(hidBackend)),
      m_dmx(documents.FIniDosis)
{
}

void InterfacesCycle::tick()
{
    m_hid.relaisTimer();
    m_limiter.tick();
    m_rdnet.setTargetLevel(m_limiter);
    m_hid.automatik(m_limiter.reduktion(), m_limiter.diffUnbegrenzt());
    m_dmx.SendeDmx();
}
