/*
 * Finds the stored hands in which a given player held a given hand class and turns each into an
 * occurrence record. The add functions test one hand at a time: the hero by his dealt cards and a
 * villain by his showdown cards. A match goes to `occurrence_of`, which also needs a preflop
 * scenario. The collectors run the add functions over every hand in store order and sort once at
 * the end.
 */
#include "villains/combo_occurrences.h"

#include <algorithm>

#include "domain/hand_class.h"
#include "villains/preflop_scenario.h"

namespace veltraxin::villains {

namespace {

using hand_history::ImportedHand;

// The player's occurrence in the hand; none without a preflop scenario.
std::optional<ComboOccurrence> occurrence_of(const ImportedHand& hand, std::string_view player) {
  // A hand whose preflop actions give the player no scenario is dropped, even when the cards
  // match.
  auto scenario = classify_preflop_scenario(
      street_actions(hand, hand_history::ActionStreet::Preflop), player);
  if (!scenario) return std::nullopt;
  ComboOccurrence occurrence;
  occurrence.hand_id = hand.hand_id;
  occurrence.scenario = *scenario;
  occurrence.date = hand.date;
  // The first matching entry wins; with none, the position stays empty.
  for (const auto& entry : hand.positions) {
    if (entry.player_name == player) {
      occurrence.position = entry.position;
      break;
    }
  }
  // Stack depth needs a positive big blind, else it stays empty; e.g. 1500 chips at a 100 big
  // blind give 15.
  if (hand.blinds.big_blind > 0.0) {
    for (const auto& stack : hand.stacks) {
      if (stack.player_name == player) {
        occurrence.stack_depth_bb = stack.amount / hand.blinds.big_blind;
        break;
      }
    }
  }
  return occurrence;
}

bool shows_class(std::span<const std::string> cards, std::string_view class_label) {
  auto label = domain::combo_class_label(cards);
  return label && *label == class_label;
}

}  // namespace

// The sort is stable, so hands with equal dates keep the order they were appended in.
void sort_newest_first(std::vector<ComboOccurrence>& occurrences) {
  std::stable_sort(occurrences.begin(), occurrences.end(),
                   [](const ComboOccurrence& a, const ComboOccurrence& b) { return a.date > b.date; });
}

void add_hero_combo_occurrence(std::vector<ComboOccurrence>& occurrences, const ImportedHand& hand,
                               std::string_view hero_name, std::string_view class_label) {
  // The hand must name this player as its hero and hold exactly two hero cards.
  if (hand.hero_name != hero_name || hand.hero_cards.size() != 2) return;
  if (!shows_class(hand.hero_cards, class_label)) return;
  if (auto occurrence = occurrence_of(hand, hero_name)) occurrences.push_back(std::move(*occurrence));
}

void add_villain_combo_occurrence(std::vector<ComboOccurrence>& occurrences,
                                  const ImportedHand& hand, std::string_view alias,
                                  std::string_view class_label) {
  // Hands without a showdown never count for a villain.
  if (!hand.showdown) return;
  const auto& shown = hand.showdown->shown_hole_cards;
  auto entry = std::find_if(shown.begin(), shown.end(),
                            [&](const auto& s) { return s.player_name == alias; });
  if (entry == shown.end() || !shows_class(entry->cards, class_label)) return;
  if (auto occurrence = occurrence_of(hand, alias)) occurrences.push_back(std::move(*occurrence));
}

std::vector<ComboOccurrence> collect_hero_combo_occurrences(std::span<const ImportedHand> hands,
                                                            std::string_view hero_name,
                                                            std::string_view class_label) {
  std::vector<ComboOccurrence> occurrences;
  for (const ImportedHand& hand : hands) {
    add_hero_combo_occurrence(occurrences, hand, hero_name, class_label);
  }
  sort_newest_first(occurrences);
  return occurrences;
}

std::vector<ComboOccurrence> collect_villain_combo_occurrences(std::span<const ImportedHand> hands,
                                                               std::string_view alias,
                                                               std::string_view class_label) {
  std::vector<ComboOccurrence> occurrences;
  for (const ImportedHand& hand : hands) {
    add_villain_combo_occurrence(occurrences, hand, alias, class_label);
  }
  sort_newest_first(occurrences);
  return occurrences;
}

}  // namespace veltraxin::villains
