export function satisfies(range: string, version: string): boolean;
export function unmetRanges(lock: { packages?: Record<string, unknown> }, version: string): string[];
