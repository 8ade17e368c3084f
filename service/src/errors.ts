import type { ErrorCode } from "./api.js";

// The HTTP status each error code travels with; the page reads both.
const STATUS: Record<ErrorCode, number> = {
  "not authorised": 401,
  badCredentials: 401,
  forbidden: 403,
  locked: 403,
  onlyOwnerCanTransfer: 403,
  "no such configuration": 404,
  notAMember: 404,
  notFound: 404,
  emailExists: 409,
  ownerCannotLeave: 409,
  transferOwnershipInstead: 409,
  mustAcceptFirst: 409,
  noWorkspaceYet: 409,
  personalWorkspace: 409,
  personalNoUsers: 409,
  alreadyExists: 409,
  droneInAnotherWorkspace: 409,
  droneNotClaimed: 409,
  tooSoon: 429,
  tooManyAttempts: 429,
  tooManyRequests: 429,
  emailInvalid: 400,
  passwordWeak: 400,
  codeWrong: 400,
  codeExpired: 400,
  codeFormat: 400,
  requestRejected: 400,
  mailFailed: 502,
  serverProblem: 500,
};

/**
 * A refusal the caller should see: becomes `{error: code}` with its status,
 * and `field` when one part of the request is to blame.
 */
export class ApiError extends Error {
  readonly status: number;
  constructor(readonly code: ErrorCode, status?: number, readonly field?: string) {
    super(code);
    this.status = status ?? STATUS[code];
  }
}

export function fail(code: ErrorCode, status?: number): never {
  throw new ApiError(code, status);
}

/** Refuses one part of the request, named by its JSON path ("$.workspace"). */
export function refuse(code: ErrorCode, field: string): never {
  throw new ApiError(code, undefined, field);
}
