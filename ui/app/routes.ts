// Routes live in the address fragment ("#/overview?drone=7").

export const PUBLIC_ROUTES = ["/login", "/register", "/forgot-password", "/legal/privacy", "/legal/terms", "/invite"] as const;
export const SIGNED_IN_ROUTES = ["/overview", "/map", "/activity", "/settings"] as const;
export type PublicRoute = (typeof PUBLIC_ROUTES)[number];
export type SignedInRoute = (typeof SIGNED_IN_ROUTES)[number];
export type RoutePath = PublicRoute | SignedInRoute;

export type Resolution = { kind: "page"; path: RoutePath } | { kind: "redirect"; to: string };

/** Unknown routes go to the overview; signed-in routes without a session go to sign-in. */
export function resolveRoute(path: string, signedIn: boolean): Resolution {
  if ((PUBLIC_ROUTES as readonly string[]).includes(path)) return { kind: "page", path: path as PublicRoute };
  if ((SIGNED_IN_ROUTES as readonly string[]).includes(path)) {
    return signedIn ? { kind: "page", path: path as SignedInRoute } : { kind: "redirect", to: "/login" };
  }
  return { kind: "redirect", to: "/overview" };
}

export const isSignInPage = (path: string): path is PublicRoute => (PUBLIC_ROUTES as readonly string[]).includes(path);
