import { useT } from "../i18n";
import { PageHead } from "../shell/PageHead";

export function ActivityPage() {
  const t = useT();
  return <PageHead title={t("activity")} sub={t("activitySub")} />;
}
