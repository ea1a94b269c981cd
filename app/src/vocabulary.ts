// The household's words that the core keeps too: the budget categories and the kinds of income,
// as the core lists them, and whose money an account holds when it says nothing itself.
import type { Account, Doc, Ownership, Profile } from './wire';

export const budgetCategories = [
  'Housing',
  'Support',
  'Utilities',
  'Insurance',
  'Education/childcare',
  'Groceries',
  'Dining',
  'Shopping',
  'Transport',
  'Health',
  'Personal',
  'Subscriptions',
  'Cash/ATM',
  'Card interest and fees',
  'Uncategorized',
] as const;

export const incomeTypes = ['Wages', 'Self-employment', 'Benefits', 'Other'] as const;

export const defaultOwnership: Record<Profile['kind'], Ownership> = {
  me: 'mine',
  joint: 'joint',
  poa: 'theirs',
  business: 'mine',
};

export function ownershipOf(doc: Doc, account: Account): Ownership {
  if (account.ownership) return account.ownership;
  const profile = doc.profiles.find((p) => p.id === account.profile);
  return defaultOwnership[profile?.kind ?? 'me'] ?? 'mine';
}
