/*
 * Turns the counts and dates of the last load or fetch into the ticker's words. Any headline rules
 * out the lines and leaves at most the note; without headlines the note stays empty and one chain
 * of conditions picks the lines, its order deciding when several hold.
 */
#include "ticker/TickerNotice.h"

namespace {

std::string OutOf(int32 failed, int32 fetched)
{
	return std::to_string(failed) + " of " + std::to_string(fetched);
}

std::vector<std::string> Failed(const TickerFacts& facts)
{
	std::vector<std::string> lines = {
		"No news: " + OutOf(facts.failed, facts.fetched) + " services failed"};
	if (!facts.reason.empty())
		lines.push_back(facts.reason);
	return lines;
}

// The onlyNew filter wins over pastDays, which is then not looked at. One day has its own wording:
// 3 gives "the last 3 days", 1 gives "the last day".
std::vector<std::string> Older(const TickerFacts& facts)
{
	if (facts.onlyNew)
		return {"No new headlines since " + facts.filterDate};
	if (facts.pastDays == 1)
		return {"No headlines from the last day"};
	return {"No headlines from the last " + std::to_string(facts.pastDays) + " days"};
}

}  // namespace

TickerNotice NoticeFor(const TickerFacts& facts)
{
	TickerNotice notice;
	if (facts.headlines > 0) {
		if (facts.cycleEnded && facts.failed > 0)
			notice.note = OutOf(facts.failed, facts.fetched) + " failed";
		return notice;
	}
	// The first reason that holds is the one the user can act on.
	if (facts.firstStart)
		notice.lines = {"Choose the settings and press Apply to fetch the news"};
	else if (facts.services == 0)
		notice.lines = {"No news services: newsvane --add URL"};
	else if (!facts.cycleEnded)
		notice.lines = {"Fetching news..."};
	else if (facts.failed > 0 && facts.failed >= facts.fetched)
		notice.lines = Failed(facts);
	else if (facts.older > 0)
		notice.lines = Older(facts);
	else if (facts.failed > 0)
		notice.lines = Failed(facts);
	else
		notice.lines = {"No headlines from the news services"};
	return notice;
}
