/*
 * Writes a list of summaries as one JSON array, in the list's order.
 */
#include "qm/core/vault/summary_list.h"

namespace qm::core {

void write_json(JsonWriter& w, const SummaryList& list) {
  w.begin_array();
  for (const ItemSummary& summary : list)
    write_json(w, summary);
  w.end_array();
}

}  // namespace qm::core
