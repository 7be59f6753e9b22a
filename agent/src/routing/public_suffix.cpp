#include "public_suffix.h"

#include "routing_text.h"

namespace {

// The second-level domains of .kr open to registration: by kind of holder, and by region.
constexpr std::string_view kKoreanSecondLevel[] = {
    "ac.kr",    "co.kr",      "es.kr",      "go.kr",      "hs.kr",        "kg.kr",       "mil.kr",       "ms.kr",
    "ne.kr",    "or.kr",      "pe.kr",      "re.kr",      "sc.kr",        "busan.kr",    "chungbuk.kr",  "chungnam.kr",
    "daegu.kr", "daejeon.kr", "gangwon.kr", "gwangju.kr", "gyeongbuk.kr", "gyeonggi.kr", "gyeongnam.kr", "incheon.kr",
    "jeju.kr",  "jeonbuk.kr", "jeonnam.kr", "seoul.kr",   "ulsan.kr"};

}  // namespace

bool IsPublicSuffix(std::string_view domain) {
    if (domain.starts_with('.')) domain.remove_prefix(1);
    if (domain.ends_with('.')) domain.remove_suffix(1);
    if (domain.empty() || domain.find('.') == domain.npos) return true;
    for (std::string_view suffix : kKoreanSecondLevel)
        if (EqualNoCase(domain, suffix)) return true;
    return false;
}
